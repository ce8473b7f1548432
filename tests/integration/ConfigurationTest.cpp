// A configuration file under the host root changes what the library does.
// The library reads it when it is first loaded, so each test runs in a
// process of its own.
#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

class ConfiguredLibraryTest : public EffectLibraryTest {
  protected:
    void SetUp() override {}  // each test loads with its own configuration
    std::vector<zplatform::LogLine> SetDevice(effect_handle_t h, uint32_t device) {
        zplatform::StartLogCapture();
        EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_DEVICE, sizeof(device), &device), 0);
        return zplatform::StopLogCapture();
    }
};

TEST_F(ConfiguredLibraryTest, DeviceMappingFollowsTheFile) {
    InFreshProcess([this] {
        LoadWithConfig(
            "[OrvexLogTag]\nORVEX_LOG_FXModule=1\n"
            "[OutputOM]\nAUDIO_DEVICE_OUT_SPEAKER=4\n"
            "[OutputModePriority]\nOUTPUTMODE_EXTERNAL_SPEAKER=9\n");
        ASSERT_TRUE(WaitForDebugLog());
        effect_handle_t h = Create();
        EXPECT_TRUE(HasLine(SetDevice(h, AUDIO_DEVICE_OUT_SPEAKER),
                            "EffectCmdSetDevice: from 0x00000002 to 4"));
        // Speaker (now OM 4, priority 9) wins over wired headset (OM 2, priority 5).
        EXPECT_TRUE(HasLine(SetDevice(h, 0x6), "EffectCmdSetDevice: from 0x00000006 to 4"));
        EXPECT_TRUE(HasLine(SetDevice(h, 0x10000), "EffectCmdSetDevice: from 0x00010000 to -1"));
    });
}

TEST_F(ConfiguredLibraryTest, BuiltInMappingWithoutTheKeys) {
    InFreshProcess([this] {
        LoadWithConfig("[OrvexLogTag]\nORVEX_LOG_FXModule=1\n");
        ASSERT_TRUE(WaitForDebugLog());
        effect_handle_t h = Create();
        EXPECT_TRUE(HasLine(SetDevice(h, AUDIO_DEVICE_OUT_SPEAKER),
                            "EffectCmdSetDevice: from 0x00000002 to 1"));
        EXPECT_TRUE(HasLine(SetDevice(h, 0x6), "EffectCmdSetDevice: from 0x00000006 to 2"));
        zplatform::StartLogCapture();
        int32_t mode = AUDIO_MODE_IN_CALL;
        EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_AUDIO_MODE, sizeof(mode), &mode), 0);
        EXPECT_TRUE(HasLine(zplatform::StopLogCapture(), "EffectCmdSetAudio: from 2 to 1"));
    });
}

TEST_F(ConfiguredLibraryTest, LogOutputsFollowTheFile) {
    InFreshProcess([this] {
        LoadWithConfig("[OrvexLogOutput]\nANDROID_LOG=0\n");
        // With the Android log off nothing reaches it, not even errors.
        for (int i = 0; i < 200; ++i) {
            zplatform::StartLogCapture();
            effect_descriptor_t d;
            m_lib->get_descriptor(nullptr, &d);
            if (zplatform::StopLogCapture().empty())
                return;
            usleep(10000);
        }
        FAIL() << "the Android output stayed on";
    });
}

}  // namespace
}  // namespace zelmtest
