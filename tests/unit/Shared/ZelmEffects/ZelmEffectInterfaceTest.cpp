// The effect core on its own: formats from the framework's configuration,
// the engine step an effect may replace, identity and matching.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Alg/Shared/COrvexFXManager.h"
#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "support/CommandThread.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

// Checks the effect core in two setups. EffectCoreTest has no manager, and there Config reports -1
// yet still stores the formats, and Process falls back to copying. OwnStepEffect attaches a
// recording engine and overrides ProcessAlg, which shows how often Process reaches the engine step
// and what becomes of its output. The factory test covers creation by uuid and the link from
// handle to context to effect.
effect_config_t Config(uint8_t inFormat, uint32_t inMask, uint8_t outFormat, uint32_t outMask,
                       uint32_t rate = 44100) {
    effect_config_t c{};
    c.inputCfg.format = inFormat;
    c.inputCfg.channels = inMask;
    c.inputCfg.samplingRate = rate;
    c.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    c.outputCfg.format = outFormat;
    c.outputCfg.channels = outMask;
    c.outputCfg.samplingRate = rate;
    c.outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
    return c;
}

class EffectCoreTest : public ::testing::Test {
  protected:
    effect_descriptor_t m_descriptor{};
    // Session 5 and io handle 29 differ so that mixing up the two arguments shows in the matching
    // test. The effect takes the descriptor's address, so the descriptor is declared first.
    ZelmAudioEffect m_effect{&m_descriptor, 5, 29, nullptr, nullptr};
};

TEST_F(EffectCoreTest, StartsWithTheDefaultFormat) {
    zelmtest::CommandThreadScope commandThread;
    const ALGFX_AUDIO_FORMAT& f = m_effect.GetFormatOut();
    EXPECT_EQ(f.m_nVersion, 1u);
    EXPECT_EQ(f.m_nType, 1u);
    EXPECT_EQ(f.m_nChannels, 2u);
    EXPECT_EQ(f.m_nSampleRate, 48000u);
    EXPECT_EQ(f.m_nBitsPerSample, 16u);
    EXPECT_EQ(f.m_nSampleSize, 2u);
    EXPECT_EQ(f.m_nIncrement, 4u);
    EXPECT_TRUE(m_effect.IsInited());
    EXPECT_TRUE(m_effect.IsProcessingEffect());
    EXPECT_FALSE(m_effect.IsMasterEffect());
}

TEST_F(EffectCoreTest, ConfigFillsBothFormatsEvenWithoutEngine) {
    zelmtest::CommandThreadScope commandThread;
    struct Case {
        uint8_t format;
        uint32_t mask;
        uint32_t type, bits, channels;
    } cases[] = {
        {AUDIO_FORMAT_PCM_FLOAT, 0x3, 0, 32, 2},
        {AUDIO_FORMAT_PCM_16_BIT, 0x1, 1, 16, 1},
        {AUDIO_FORMAT_PCM_32_BIT, 0x3F, 1, 32, 6},
        {AUDIO_FORMAT_PCM_8_24_BIT, 0x3, 1, 32, 2},
        // Real sizes, not 32 bits: an engine told 4 bytes would read past
        // 8-bit and packed 24-bit buffers.
        {AUDIO_FORMAT_PCM_8_BIT, 0x3, 1, 8, 2},
        {AUDIO_FORMAT_PCM_24_BIT_PACKED, 0x1, 1, 24, 1},
    };
    for (const Case& in : cases) {
        effect_config_t c = Config(in.format, in.mask, AUDIO_FORMAT_PCM_16_BIT, 0x3);
        EXPECT_EQ(m_effect.Config(&c), -1);  // no engine attached
        const ALGFX_AUDIO_FORMAT& f = m_effect.GetFormatIn();
        EXPECT_EQ(f.m_nType, in.type);
        EXPECT_EQ(f.m_nBitsPerSample, in.bits);
        EXPECT_EQ(f.m_nChannels, in.channels);
        EXPECT_EQ(f.m_nSampleSize, in.bits / 8);
        EXPECT_EQ(f.m_nIncrement, in.bits / 8 * in.channels);
        EXPECT_EQ(f.m_nSampleRate, 44100u);
        EXPECT_EQ(m_effect.GetFormatOut().m_nType, 1u);
        EXPECT_EQ(m_effect.GetFormatOut().m_nBitsPerSample, 16u);
    }
    effect_config_t acc = Config(AUDIO_FORMAT_PCM_16_BIT, 0x3, AUDIO_FORMAT_PCM_16_BIT, 0x3);
    acc.outputCfg.accessMode = EFFECT_BUFFER_ACCESS_ACCUMULATE;
    m_effect.Config(&acc);
    EXPECT_TRUE(m_effect.IsAccumulate());
}

// Without an engine nothing is refused: blocks are copied, not counted.
TEST_F(EffectCoreTest, WithoutEngineBlocksAreCopiedNotRefused) {
    zelmtest::CommandThreadScope commandThread;
    effect_config_t c = Config(AUDIO_FORMAT_PCM_16_BIT, 0x3, AUDIO_FORMAT_PCM_16_BIT, 0x3);
    EXPECT_EQ(m_effect.Config(&c), -1);
    std::vector<int16_t> in = {1, -2, 3, -4}, out(4, 9);
    audio_buffer_t inBuf{2, {in.data()}}, outBuf{2, {out.data()}};
    EXPECT_EQ(m_effect.Process(nullptr, &inBuf, &outBuf), 0);
    EXPECT_EQ(out, in);
    EXPECT_EQ(m_effect.GetRefusedBlocks(), 0u);
}

class RecordingEngineManager : public COrvexFXManager {
  public:
    RecordingEngineManager() : COrvexFXManager(ZELM_RECORDING_ENGINE) {}
};

// An effect with an engine step of its own: either a copy-only one that
// marks every sample 7, or one that counts and hands over to the base step.
class OwnStepEffect : public ZelmEffectInterface {
  public:
    OwnStepEffect(const effect_descriptor_t* pDescriptor, COrvexFXManager* pManager, bool callBase)
        : ZelmEffectInterface(pDescriptor, 0, 13, nullptr, pManager), m_bCallBase(callBase) {
        // The manager is dereferenced here, so unlike the plain effects above this one cannot be
        // built with a null manager.
        m_pOrvexFX = pManager->CreateEffect("ZAM");
        UpdateAudioPath();
    }
    int32_t ProcessAlg(ZelmContext* pContext, audio_buffer_t* pIn,
                       audio_buffer_t* pOut) noexcept override {
        ++m_nSteps;
        if (m_bCallBase)
            return ZelmEffectInterface::ProcessAlg(pContext, pIn, pOut);
        // Writes two samples per frame, which fits only the 16-bit stereo output the test
        // configures: 64 frames fill 128 samples.
        std::fill_n(pOut->s16, 2 * pOut->frameCount, int16_t{7});
        return 0;
    }
    // Both lookups answer 0 for any input, since routing plays no part in the engine step.
    int32_t GetSoundModeByAudioMode(int32_t) override { return 0; }
    int32_t GetOutputModeByDevice(uint32_t) override { return 0; }
    int m_nSteps = 0;

  private:
    const bool m_bCallBase;
};

// Every block meant for the engine goes through the override, in every
// access mode, also once the engine has taken a block and later ones are
// like it.
TEST(EffectEngineStep, AnOverrideSeesEveryBlockMeantForTheEngine) {
    zelmtest::CommandThreadScope commandThread;
    zplatform::SetLogEcho(false);  // no sound-mode helper here: SetActive says so
    RecordingEngineManager manager;
    effect_descriptor_t descriptor{};
    const struct {
        const char* name;
        bool callBase;
        uint8_t access;
        bool inPlace;
    } cases[] = {
        {"own step", false, EFFECT_BUFFER_ACCESS_WRITE, false},
        {"own step, accumulate", false, EFFECT_BUFFER_ACCESS_ACCUMULATE, false},
        {"own step, in place", false, EFFECT_BUFFER_ACCESS_WRITE, true},
        {"base step", true, EFFECT_BUFFER_ACCESS_WRITE, false},
        {"base step, accumulate", true, EFFECT_BUFFER_ACCESS_ACCUMULATE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnStepEffect effect(&descriptor, &manager, c.callBase);
        effect_config_t config =
            Config(AUDIO_FORMAT_PCM_16_BIT, 0x3, AUDIO_FORMAT_PCM_16_BIT, 0x3, 48000);
        config.outputCfg.accessMode = c.access;
        ASSERT_EQ(effect.Config(&config), 0);
        std::vector<int16_t> in(2 * 64, 100), out(2 * 64);
        audio_buffer_t inBuf{64, {in.data()}}, outBuf{64, {out.data()}};
        for (int block = 0; block < 5; ++block) {
            std::fill(out.begin(), out.end(), int16_t{1000});
            EXPECT_EQ(effect.Process(nullptr, &inBuf, c.inPlace ? &inBuf : &outBuf), 0);
            if (!c.callBase) {
                const bool adds = c.access == EFFECT_BUFFER_ACCESS_ACCUMULATE;
                const std::vector<int16_t>& result = c.inPlace ? in : out;
                EXPECT_EQ(result, std::vector<int16_t>(result.size(), adds ? 1007 : 7));
            }
        }
        EXPECT_EQ(effect.m_nSteps, 5);
        EXPECT_EQ(effect.GetRefusedBlocks(), 0u);
    }
}

// The io handle comes first and the session second. Zero matches anything, but a non-zero argument
// has to be equal: (13, 5) fails on the handle and (29, 6) on the session.
TEST_F(EffectCoreTest, MatchingIgnoresZeroArguments) {
    EXPECT_TRUE(m_effect.IsMatching(0, 0));
    EXPECT_TRUE(m_effect.IsMatching(29, 0));
    EXPECT_TRUE(m_effect.IsMatching(0, 5));
    EXPECT_TRUE(m_effect.IsMatching(29, 5));
    EXPECT_FALSE(m_effect.IsMatching(13, 5));
    EXPECT_FALSE(m_effect.IsMatching(29, 6));
}

TEST_F(EffectCoreTest, EffectTypeBits) {
    zelmtest::CommandThreadScope commandThread;
    m_effect.SetEffectType(6);
    EXPECT_TRUE(m_effect.IsMasterEffect());
    EXPECT_TRUE(m_effect.IsProcessingEffect());
    m_effect.SetEffectType(4);
    EXPECT_FALSE(m_effect.IsProcessingEffect());
}

TEST(EffectFactory, FirstMatchingBuilderCreates) {
    effect_handle_t handle = nullptr;
    ZelmAudioEffectFactory& factory = ZelmAudioEffectFactory::Instance();
    EXPECT_EQ(factory.EffectCreate(&kZelmEffectTypeUuid, 0, 1, &handle, nullptr, nullptr, nullptr),
              nullptr);
    ZelmContext* context =
        factory.EffectCreate(&kZelmAudioUuid, 3, 7, &handle, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(ToContext(handle), context);
    EXPECT_EQ(context->pEffect->GetSessionId(), 3);
    EXPECT_EQ(context->pEffect->GetIoHandle(), 7);
    EXPECT_TRUE(IsSameUuid(&context->pEffect->GetDescriptorPtr()->uuid, &kZelmAudioUuid));
    ZelmAudioEffectFactory::DeleteContext(context);
}

}  // namespace
}  // namespace OrvexFX
