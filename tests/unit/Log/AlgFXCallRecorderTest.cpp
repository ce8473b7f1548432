/*
 * Exercises the call recorder that Instance() returns, first through a capturing output and then
 * through its own file output. Both tests work on the same object, so each leaves it switched off,
 * and the first also takes its capture output away again. The second test drives the recorder with
 * ini text and reads the resulting log file below a scratch host root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "support/TempDir.h"
#include "unit/Log/CaptureLogOutput.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

TEST(AlgFXCallRecorder, WritesFormattedDebugLinesOnlyWhileEnabled) {
    AlgFXCallRecorder& recorder = AlgFXCallRecorder::Instance();
    auto output = std::make_shared<CaptureLogOutput>();
    recorder.SetOutput(output);
    EXPECT_FALSE(recorder.IsEnabled());
    recorder.Record("dropped %d", 1);
    recorder.SetEnabled(true);
    // The module threshold (info by default) does not apply.
    recorder.Record("ALGFX_Uninitialize this %p", static_cast<void*>(nullptr));
    // Longer than a line may be: the text is expected to arrive cut to 1023 characters, not to be
    // dropped.
    std::string longText(2000, 'x');
    recorder.Record("%s", longText.c_str());
    recorder.SetEnabled(false);
    recorder.Record("dropped %d", 2);
    recorder.SetOutput(nullptr);

    ASSERT_EQ(output->m_vLines.size(), 2u);
    // "(nil)" is how glibc prints a null pointer for %p.
    EXPECT_EQ(output->m_vLines[0], "ALGFX_Uninitialize this (nil)");
    EXPECT_EQ(output->m_vLevels[0], static_cast<uint32_t>(ORVEX_LEVEL_DEBUG));
    EXPECT_EQ(output->m_vTags[0], "ORVEX_LOG_FXModule");
    EXPECT_EQ(output->m_vLines[1].size(), 1023u);  // bounded by the line buffer
}

// The configured recorder writes to the engine call log of the platform
// level: debug lines with the module tag.
TEST(AlgFXCallRecorder, WritesTheLogFileOfThePlatformLevel) {
    AlgFXCallRecorder& recorder = AlgFXCallRecorder::Instance();
    const struct {
        const char* sdk;
        const char* file;
    } cases[] = {
        {"23", "/data/misc/media/algfx.log"},
        {"33", "/data/misc/audioserver/algfx.log"},
    };
    for (const auto& c : cases) {
        // A new root for each case, so the log starts out empty and the newline count below covers
        // this case alone.
        zelmtest::TempDir root("zelm_log");
        zplatform::SetHostRoot(root.Path());
        std::filesystem::create_directories(root.Path() + "/data/misc/media");
        std::filesystem::create_directories(root.Path() + "/data/misc/audioserver");
        zplatform::SetProperty("ro.build.version.sdk", c.sdk);
        CIniFile ini;
        ini.LoadFromString("[AlgFXRecording]\nrecording=1\n");
        recorder.Configure(ini);
        EXPECT_TRUE(recorder.IsEnabled());
        recorder.Record("CreateEffect %p io %d session %d", static_cast<void*>(nullptr), 13, 0);
        // Turned off by the configuration: nothing more is recorded.
        ini.LoadFromString("[AlgFXRecording]\nrecording=0\n");
        recorder.Configure(ini);
        recorder.Record("ALGFX_Uninitialize this %p", static_cast<void*>(nullptr));
        recorder.GetFileOutput().Enable("FILE_LOG", false);
        // The file is read back below, so the queued line has to be written first.
        recorder.GetFileOutput().Drain();
        zplatform::SetHostRoot("");
        zplatform::ClearProperties();

        std::string text = zelmtest::ReadWholeFile(root.Path() + c.file);
        const std::string tail = " DEBUG: ORVEX_LOG_FXModule CreateEffect (nil) io 13 session 0\n";
        // Strictly greater: it keeps the subtraction below from wrapping and also demands some
        // prefix before the level.
        ASSERT_GT(text.size(), tail.size()) << c.sdk;
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.sdk;
        // A single newline shows that the call recorded after recording=0 left nothing.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.sdk;
    }
}

}  // namespace
}  // namespace OrvexFX
