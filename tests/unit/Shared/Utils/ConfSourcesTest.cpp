// Configuration files that are not what they claim to be: a FIFO would block
// the first library call in open, a link to /dev/zero would be read until
// memory runs out. Both readers refuse them, log it and go on in the search
// order.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Log/OrvexLog.h"
#include "Log/OrvexLogImpl.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfSources.h"
#include "support/TempDir.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

// The fixture builds four paths in a fresh temporary directory and captures the log while a test
// runs. The two regular files set the same key to different values, 4 in the oversized one and 3
// in the good one, so the level a reader ends up with tells which file it used.
class HostileConfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
        m_fifo = m_dir + "/fifo.ini";
        m_zero = m_dir + "/zero.ini";
        m_big = m_dir + "/big.ini";
        m_good = m_dir + "/good.ini";
        ASSERT_EQ(mkfifo(m_fifo.c_str(), 0600), 0);
        ASSERT_EQ(symlink("/dev/zero", m_zero.c_str()), 0);
        // The heading and key are valid and the filler alone is as long as the limit, so the file
        // exceeds it by exactly the length of those two lines. The temporary stream closes at the
        // end of the statement, so the content is on disk before a test reads it.
        std::ofstream(m_big) << "[OrvexLogTag]\nORVEX_LOG_Preset=4\n"
                             << std::string(ConfSources::kMaxTextSize, '#');
        std::ofstream(m_good) << "[OrvexLogTag]\nORVEX_LOG_Preset=3\n[S]\nk=good\n";
        zplatform::StartLogCapture();
    }
    void TearDown() override { zplatform::StopLogCapture(); }
    bool Logged(const std::string& part) {
        for (const auto& line : zplatform::CapturedLogLines())
            if (line.text.find(part) != std::string::npos)
                return true;
        return false;
    }

    zelmtest::TempDir m_tmp{"zelm_conf"};
    std::string m_dir, m_fifo, m_zero, m_big, m_good;
};

TEST_F(HostileConfTest, ReaderAcceptsRegularFilesWithinTheLimitOnly) {
    const struct {
        std::string path;
        ConfSources::ReadResult result;
    } cases[] = {
        {m_fifo, ConfSources::kReadNotRegular},          {m_zero, ConfSources::kReadNotRegular},
        {m_dir, ConfSources::kReadNotRegular},           {m_big, ConfSources::kReadTooLarge},
        {m_dir + "/none", ConfSources::kReadCannotOpen}, {m_good, ConfSources::kReadOk},
    };
    for (const auto& c : cases) {
        // The old text shows that a refused read also clears its output instead of leaving it as
        // it was.
        std::string text = "stale";
        EXPECT_EQ(ConfSources::ReadFile(c.path, text), c.result) << c.path;
        EXPECT_EQ(text.empty(), c.result != ConfSources::kReadOk) << c.path;
    }
}

TEST_F(HostileConfTest, IniLoaderRefusesAndLogs) {
    CIniFile ini;
    for (const std::string& path : {m_fifo, m_zero, m_big}) {
        // Loading the good file first fills the sections, so finding them empty afterwards proves
        // that a refused load drops the earlier content.
        ASSERT_TRUE(ini.LoadFromFile(m_good));
        EXPECT_FALSE(ini.LoadFromFile(path)) << path;
        EXPECT_TRUE(ini.GetSections().empty()) << path;
        EXPECT_TRUE(Logged("CIniFile::LoadFromFile " + path + " refused: ")) << path;
    }
}

TEST_F(HostileConfTest, LoggerGoesOnToTheNextFileThenToTheMemoryText) {
    std::atomic<int32_t> levels[ORVEX_LOG_TAG_COUNT];
    {
        OrvexLogImpl log(levels, {m_fifo, m_zero, m_big, m_good}, true);
        // The levels are checked only once the logger reports that its initialisation is done and
        // it has been destroyed.
        while (!log.InitDone())
            std::this_thread::yield();
    }
    EXPECT_EQ(levels[ORVEX_LOG_Preset].load(), 3);
    EXPECT_TRUE(Logged("OrvexLogImpl::LoadFromFile " + m_fifo + " refused: not a regular file"));
    EXPECT_TRUE(Logged("OrvexLogImpl::LoadFromFile " + m_zero + " refused: not a regular file"));

    // The levels still hold 3 from the first logger, so 1 can come only from the memory text, used
    // after both files are refused.
    OrvexLogImpl fromMemory(levels, {m_fifo, m_zero}, false,
                            [] { return std::string("[OrvexLogTag]\nORVEX_LOG_Preset=1\n"); });
    EXPECT_EQ(levels[ORVEX_LOG_Preset].load(), 1);
}

}  // namespace
}  // namespace OrvexFX
