// Presets under command, through the effect interface only: what the
// recording engine receives when presets load, tags and values change and the
// device moves, and that the main effects share one preset set.
#include <android/log.h>

#include "../../support/EngineCallLog.h"
#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

// Demo preset ids: output gain, low-shelf gain (used where the demo file is built).
[[maybe_unused]] constexpr uint32_t kOutputGain = 0x0002;
[[maybe_unused]] constexpr uint32_t kLowShelfGain = 0x0102;

class PresetRoutingTest : public EffectLibraryTest {
  protected:
    void SetUp() override {
#ifndef ZELM_DEMO_PRESET_FILE
        GTEST_SKIP() << "the demo preset file is built with the tools";
#else
        zplatform::SetLogEcho(false);
        EffectLibraryTest::SetUp();
        Release(Create());  // makes the library open its engine
        m_log = EngineCallLog();
        ASSERT_TRUE(m_log.IsBound());
#endif
    }
    // Each parameter array the engine received since the last look, as
    // id -> value.
    std::vector<std::map<uint32_t, double>> Arrays() {
        std::vector<std::map<uint32_t, double>> arrays;
        for (const std::string& params : m_log.TakeParameterArrays())
            arrays.push_back(ParseParameters(params));
        return arrays;
    }
    // The value of one id in the only array sent since the last look.
    double Sent(uint32_t id) {
        auto arrays = Arrays();
        EXPECT_EQ(arrays.size(), 1u);
        return arrays.empty() || arrays[0].count(id) == 0 ? -999 : arrays[0][id];
    }
    static void Route(effect_handle_t h, uint32_t device) {
        uint32_t mode = AUDIO_MODE_NORMAL;
        EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_AUDIO_MODE, 4, &mode), 0);
        EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_DEVICE, 4, &device), 0);
    }
    static int32_t LoadPresets(effect_handle_t h, const std::string& path) {
        // One string in the tagged list: tag 10 and the count, tag 9, length, bytes.
        std::vector<uint8_t> p{10, 1, 0, 0, 0, 9};
        for (int i = 0; i < 4; ++i)
            p.push_back(static_cast<uint8_t>(path.size() >> (8 * i)));
        p.insert(p.end(), path.begin(), path.end());
        int32_t status = -1;
        EXPECT_EQ(StatusCmd(h, 0x10000, static_cast<uint32_t>(p.size()), p.data(), &status), 0);
        return status;
    }
    static int32_t EnableTag(effect_handle_t h, uint32_t tag) {
        uint8_t p[12] = {};
        memcpy(p + 4, &tag, 4);
        int16_t all = -3;
        memcpy(p + 8, &all, 2);
        memcpy(p + 10, &all, 2);
        return Cmd(h, 0x10001, sizeof(p), p);
    }
    // A user value on the active pair.
    static int32_t SetValue(effect_handle_t h, uint32_t id, double value) {
        uint8_t p[16] = {};
        memcpy(p, &id, 4);
        memcpy(p + 4, &value, 8);
        int16_t current = -1;
        memcpy(p + 12, &current, 2);
        memcpy(p + 14, &current, 2);
        int32_t status = -1;
        EXPECT_EQ(StatusCmd(h, 0x1000D, sizeof(p), p, &status), 0);
        return status;
    }

    EngineCallLog m_log;
};

// Before presets and both modes are known the effect has nothing to select:
// configuration and routing succeed without an error line.
TEST_F(EffectLibraryTest, RoutingBeforePresetsLogsNoError) {
    zplatform::SetLogEcho(false);
    // A current platform: io 13 is the primary output, so this effect is
    // the master (a slave without a master logs that).
    zplatform::SetProperty("ro.build.version.sdk", "33");
    zplatform::StartLogCapture();
    effect_handle_t h = Create(0, 13);
    EXPECT_EQ(
        SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_WRITE)), 0);
    uint32_t device = AUDIO_DEVICE_OUT_SPEAKER, mode = AUDIO_MODE_NORMAL;
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_DEVICE, 4, &device), 0);
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_AUDIO_MODE, 4, &mode), 0);
    EXPECT_EQ(
        SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_FLOAT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_WRITE)), 0);
    for (const auto& line : zplatform::StopLogCapture())
        EXPECT_LT(line.priority, ANDROID_LOG_ERROR) << line.text;
}

#ifdef ZELM_DEMO_PRESET_FILE
TEST_F(PresetRoutingTest, TheActivePresetFollowsCommandsDownToTheEngine) {
    effect_handle_t h = Create(0, 13);
    ASSERT_EQ(
        SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_WRITE)), 0);
    Route(h, AUDIO_DEVICE_OUT_SPEAKER);
    EXPECT_TRUE(Arrays().empty());  // no presets yet: nothing to send

    ASSERT_EQ(LoadPresets(h, ZELM_DEMO_PRESET_FILE), 0);
    EXPECT_EQ(Sent(kLowShelfGain), 3);  // speaker, music
    ASSERT_EQ(EnableTag(h, 0x1), 0);
    EXPECT_EQ(Sent(kLowShelfGain), 9);  // with "bass"
    ASSERT_EQ(SetValue(h, kOutputGain, -4), 0);
    auto arrays = Arrays();
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0][kOutputGain], -4);
    EXPECT_EQ(arrays[0].size(), 1u);  // only the value that changed goes out

    uint32_t headphones = AUDIO_DEVICE_OUT_WIRED_HEADPHONE;
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_DEVICE, 4, &headphones), 0);
    arrays = Arrays();
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0][kLowShelfGain], 7);  // headphones, music, bass
    EXPECT_EQ(arrays[0][kOutputGain], 0);    // the user value belongs to the speaker

    // A second main effect shares the presets, the tag and the user value.
    effect_handle_t other = Create(5, 13);
    ASSERT_EQ(
        SetConfig(other, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_WRITE)),
        0);
    Arrays();
    Route(other, AUDIO_DEVICE_OUT_SPEAKER);
    arrays = Arrays();
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0][kLowShelfGain], 9);
    EXPECT_EQ(arrays[0][kOutputGain], -4);
}
#endif

}  // namespace
}  // namespace zelmtest
