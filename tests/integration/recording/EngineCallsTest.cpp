// Exactly what reaches the engine when the framework drives the main effect,
// as the recording engine saw it.
#include <stdio.h>

#include "../../support/EngineCallLog.h"
#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

class EngineCallsTest : public EffectLibraryTest {
  protected:
    void SetUp() override {
        zplatform::SetLogEcho(false);
        // Loaded first, the recording engine is the one the library's
        // dlopen by name finds, with or without a library search path.
        ASSERT_NE(dlopen(ZELM_LIBRARY_DIR "/recording/libzelm-dsp-a9.so", RTLD_NOW | RTLD_GLOBAL),
                  nullptr)
            << dlerror();
        EffectLibraryTest::SetUp();
        effect_handle_t h = Create();  // makes the library open its engine
        Release(h);
        m_engine = dlopen("libzelm-dsp-a9.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(m_engine, nullptr) << "the recording engine is not the one loaded";
        m_log = EngineCallLog();
        ASSERT_TRUE(m_log.IsBound());
        m_log.Clear();
    }
    // The entry points called since the last look, with their fields.
    std::vector<std::string> Calls() { return m_log.Take(); }

    void* m_engine = nullptr;
    EngineCallLog m_log;
};

TEST_F(EngineCallsTest, ConfigurationInitialisesFullyThenUpdatesTheFormat) {
    effect_handle_t h = Create(0, 13);
    auto created = Calls();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(CallName(created[0]), "ALGMETERS_Initialize");

    ASSERT_EQ(
        SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_WRITE)), 0);
    auto first = Calls();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(CallName(first[0]), "ALGFX_Initialize");
    EXPECT_EQ(CallField(first[0], "initType"), "0");
    EXPECT_EQ(CallField(first[0], "effectName"), "ZAM");
    EXPECT_EQ(CallField(first[0], "formatIn"), "1,1,2,48000,16,2,4");
    EXPECT_EQ(CallField(first[0], "formatOut"), "1,1,2,48000,16,2,4");
    EXPECT_EQ(CallField(first[0], "r"), "0,0,0,0,0");

    effect_config_t flt =
        MakeConfig(AUDIO_FORMAT_PCM_FLOAT, 0x3F, 0x3F, EFFECT_BUFFER_ACCESS_WRITE);
    ASSERT_EQ(SetConfig(h, flt), 0);
    auto second = Calls();
    ASSERT_GE(second.size(), 1u);
    EXPECT_EQ(CallName(second[0]), "ALGFX_Initialize");
    EXPECT_EQ(CallField(second[0], "initType"), "2");
    EXPECT_EQ(CallField(second[0], "formatIn"), "1,0,6,48000,32,4,24");

    Release(h);
    auto released = Calls();
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(CallName(released[0]), "ALGFX_Uninitialize");
    EXPECT_EQ(CallName(released[1]), "ALGMETERS_Uninitialize");
}

TEST_F(EngineCallsTest, ProcessHandsOneDescriptorPerInterleavedChannel) {
    effect_handle_t h = Create();
    ASSERT_EQ(
        SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_WRITE)), 0);
    std::vector<int16_t> in = {1, 2, 3, 4, 5, 6};
    std::vector<int16_t> out(6, 0);
    audio_buffer_t inBuf{3, {in.data()}};
    audio_buffer_t outBuf{3, {out.data()}};
    Calls();
    EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(CallName(calls[0]), "ALGFX_Process");
    char expectIn[128];
    snprintf(expectIn, sizeof(expectIn), "1:%p:3:0,1:%p:3:0", static_cast<void*>(&in[0]),
             static_cast<void*>(&in[1]));
    EXPECT_EQ(CallField(calls[0], "in"), expectIn);
    EXPECT_EQ(CallField(calls[0], "channels"), "2");
    EXPECT_EQ(out, in);

    // Blocks the effect cannot hand over never reach the engine.
    audio_buffer_t empty{0, {in.data()}};
    audio_buffer_t shorter{2, {out.data()}};
    (*h)->process(h, &empty, &outBuf);
    (*h)->process(h, &inBuf, &shorter);
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
}  // namespace zelmtest
