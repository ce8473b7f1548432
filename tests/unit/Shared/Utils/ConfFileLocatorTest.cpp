// The source is decided once per process: every test runs in a process of
// its own, under a fresh host root.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "support/FreshProcess.h"
#include "support/TempDir.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

// Runs `body` in a new process whose host root is a fresh folder.
void InFreshRoot(const std::function<void(const zelmtest::TempDir&)>& body) {
    // An ASSERT that fails in here leaves only this lambda, so the body is skipped when the folder
    // could not be made.
    zelmtest::RunInFreshProcess([&] {
        zelmtest::TempDir root("zelm_root");
        ASSERT_TRUE(root.Ok());
        // Must come before the body first calls Instance(), since the choice of source is final.
        // Device paths such as /vendor/etc then resolve inside the temporary folder.
        zplatform::SetHostRoot(root.Path());
        body(root);
        // Reset while the folder still exists; it is removed when root goes out of scope.
        zplatform::SetHostRoot("");
    });
}

TEST(ConfFileLocatorTest, VendorFileWins) {
    InFreshRoot([](const zelmtest::TempDir& root) {
        root.Write("/vendor/etc/zelm_conf.ini", "[S]\nk=vendor");
        root.Write("/system/etc/zelm_conf.ini", "[S]\nk=system");
        ConfFileLocator& locator = ConfFileLocator::Instance();
        EXPECT_EQ(locator.GetSource(), ConfFileLocator::kSourceVendor);
        EXPECT_FALSE(locator.IsMemory());
        CIniFile& ini = CIniFile::GetConfFile();
        EXPECT_TRUE(locator.Load(ini));
        EXPECT_EQ(ini.GetValue("S", "k"), "vendor");
        // Stored text is no source while a file is in use.
        ASSERT_TRUE(ConfFileLocator::AppendMemoryText("[S]\nk=mem", 9));
        // The stored text also sets k in [S], so a locator that mixed it in would return "mem"
        // here.
        EXPECT_TRUE(locator.Load(ini));
        EXPECT_EQ(ini.GetValue("S", "k"), "vendor");
    });
}

TEST(ConfFileLocatorTest, SystemFileWhenNoVendorFile) {
    InFreshRoot([](const zelmtest::TempDir& root) {
        root.Write("/system/etc/zelm_conf.ini", "[S]\nk=system");
        ConfFileLocator& locator = ConfFileLocator::Instance();
        EXPECT_EQ(locator.GetSource(), ConfFileLocator::kSourceSystem);
        // The path is reported as the device sees it, without the host root in front.
        EXPECT_EQ(locator.GetDevicePath(), "/system/etc/zelm_conf.ini");
        CIniFile ini;
        EXPECT_TRUE(locator.Load(ini));
        EXPECT_EQ(ini.GetValue("S", "k"), "system");
        // Decided once: a vendor file that appears later is not noticed.
        root.Write("/vendor/etc/zelm_conf.ini", "[S]\nk=vendor");
        // The file is in place before this second load, so "system" shows that the first decision
        // is reused and the folders are not searched again.
        EXPECT_TRUE(locator.Load(ini));
        EXPECT_EQ(ini.GetValue("S", "k"), "system");
    });
}

TEST(ConfFileLocatorTest, FilesThatAreNoRegularFilesAreSkipped) {
    // The vendor file a FIFO (it would block the first call), the system
    // file a link to /dev/zero (it would be read without end): stored text.
    InFreshRoot([](const zelmtest::TempDir& root) {
        const std::string base = root.Path();
        // Neither mkfifo nor symlink creates parent folders, so they have to exist first.
        std::filesystem::create_directories(base + "/vendor/etc");
        std::filesystem::create_directories(base + "/system/etc");
        ASSERT_EQ(mkfifo((base + "/vendor/etc/zelm_conf.ini").c_str(), 0600), 0);
        ASSERT_EQ(symlink("/dev/zero", (base + "/system/etc/zelm_conf.ini").c_str()), 0);
        // Stored before the first Instance() call here, whereas MemoryTextWhenNoFile stores it
        // afterwards; both orders must work.
        ASSERT_TRUE(ConfFileLocator::AppendMemoryText("[S]\nk=mem", 9));
        ConfFileLocator& locator = ConfFileLocator::Instance();
        EXPECT_TRUE(locator.IsMemory());
        CIniFile ini;
        EXPECT_TRUE(locator.Load(ini));
        EXPECT_EQ(ini.GetValue("S", "k"), "mem");
    });
}

TEST(ConfFileLocatorTest, MemoryTextWhenNoFile) {
    InFreshRoot([](const zelmtest::TempDir& root) {
        ConfFileLocator& locator = ConfFileLocator::Instance();
        EXPECT_TRUE(locator.IsMemory());
        EXPECT_EQ(locator.GetDevicePath(), "");
        CIniFile ini;
        // Having no text at all is not an error: the load succeeds and yields no sections.
        EXPECT_TRUE(locator.Load(ini));
        EXPECT_TRUE(ini.GetSections().empty());

        // The text is cut between '=' and the value, so the pieces have to be joined before
        // parsing. Parsed separately, the first would give an empty value and the second would be
        // a line without a key.
        ASSERT_TRUE(ConfFileLocator::AppendMemoryText("[S]\nk=", 6));
        ASSERT_TRUE(ConfFileLocator::AppendMemoryText("mem\n", 4));
        EXPECT_TRUE(locator.Load(ini));
        EXPECT_EQ(ini.GetValue("S", "k"), "mem");

        ConfFileLocator::ClearMemoryText();
        // Loading replaces what the ini held, so the earlier "mem" must be gone even though there
        // is nothing new to read.
        EXPECT_TRUE(locator.Load(ini));
        EXPECT_TRUE(ini.GetSections().empty());
    });
}

TEST(ConfFileLocatorTest, MemoryTextIsBounded) {
    InFreshRoot([](const zelmtest::TempDir& root) {
        EXPECT_FALSE(ConfFileLocator::AppendMemoryText(nullptr, 1));
        std::string big(ConfFileLocator::kMaxMemoryTextSize, ' ');
        // Leaves room for exactly one byte. "ab" needs two and must be refused whole: had its
        // first byte been kept, the "a" that follows would no longer fit. That last append also
        // shows that the limit itself may be reached.
        ASSERT_TRUE(ConfFileLocator::AppendMemoryText(big.data(), big.size() - 1));
        EXPECT_FALSE(ConfFileLocator::AppendMemoryText("ab", 2));
        EXPECT_TRUE(ConfFileLocator::AppendMemoryText("a", 1));
        EXPECT_EQ(ConfFileLocator::GetMemoryTextSize(), ConfFileLocator::kMaxMemoryTextSize);
    });
}

TEST(ConfFileLocatorTest, LoggerReadsStoredTextWithoutFile) {
    InFreshRoot([](const zelmtest::TempDir& root) {
        const std::string text =
            "[OrvexLogTag]\nORVEX_LOG_Preset=4\nORVEX_LOG_FXModule=0\n[OrvexLogOutput]\nSTDOUT_LOG="
            "2\n";
        // Has to be stored before the logger is first used, because the logger takes its levels
        // from this text while it initialises.
        ASSERT_TRUE(ConfFileLocator::AppendMemoryText(text.data(), text.size()));
        // Capture starts before the logger exists, or the line it writes during initialisation
        // would be missed.
        zplatform::StartLogCapture();
        OrvexLog& log = OrvexLog::Instance();
        // Instance() may return before initialisation is complete, so the levels are read only
        // after the logger reports that it is done.
        while (!log.IsInitDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(OrvexLog::m_nLevel[ORVEX_LOG_Preset].load(), 4);
        EXPECT_EQ(OrvexLog::m_nLevel[ORVEX_LOG_FXModule].load(), 0);
        bool traced = false;
        // Other lines may be captured as well; priority, tag and text must all match on the same
        // line.
        for (const auto& line : zplatform::StopLogCapture())
            traced |= line.priority == 2 && line.tag == "ORVEX_LOG_FXModule" &&
                      line.text == "OrvexLog::OrvexLog LoadIni from memory";
        EXPECT_TRUE(traced);
    });
}

}  // namespace
}  // namespace OrvexFX
