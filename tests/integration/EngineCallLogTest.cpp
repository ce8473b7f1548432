// The engine call log switched on by the configuration file: every call into
// the engine appends a line to the file of the platform level.
#include <filesystem>

#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

// The library reads its configuration when it is first loaded, so each test
// runs in a process of its own.
class EngineCallLogTest : public EffectLibraryTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {}
    void TearDown() override {
        EffectLibraryTest::TearDown();
        zplatform::SetHostRoot("");
        zplatform::ClearProperties();
    }
    std::string Read(const std::string& devicePath) {
        return ReadWholeFile(m_root.Path(devicePath));
    }
};

TEST_P(EngineCallLogTest, EffectCreationIsLoggedToTheFileOfThePlatformLevel) {
    InFreshProcess([this] {
        zplatform::SetProperty("ro.build.version.sdk", std::to_string(GetParam()));
        ASSERT_TRUE(m_root.Ok());
        std::filesystem::create_directories(m_root.Path("data/misc/media"));
        std::filesystem::create_directories(m_root.Path("data/misc/audioserver"));
        ASSERT_TRUE(m_root.Write("vendor/etc/zelm_conf.ini", "[AlgFXRecording]\nrecording=1\n"));
        zplatform::SetHostRoot(m_root.Path());
        EffectLibraryTest::SetUp();
        const std::string file =
            GetParam() < 24 ? "/data/misc/media/algfx.log" : "/data/misc/audioserver/algfx.log";
        const std::string other =
            GetParam() < 24 ? "/data/misc/audioserver/algfx.log" : "/data/misc/media/algfx.log";
        Create(0, 13);
        // The file is written on the output's own thread.
        std::string text;
        for (int i = 0; i < 500 && text.find(" io 13 session 0\n") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            text = Read(file);
        }
        EXPECT_NE(text.find(" DEBUG: ORVEX_LOG_FXModule CreateEffect "), std::string::npos) << text;
        EXPECT_NE(text.find(" io 13 session 0\n"), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(m_root.Path(other)));
    });
}

INSTANTIATE_TEST_SUITE_P(PlatformLevels, EngineCallLogTest, ::testing::Values(23, 33));

}  // namespace
}  // namespace zelmtest
