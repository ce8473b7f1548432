// The log file output: lines reach the file in order through the worker; a
// path cannot make the output overwrite, truncate or redirect a file; lines
// dropped for a full queue leave a "* " mark on the next line written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <thread>
#include <vector>

#include "Log/OrvexLog.h"
#include "Log/OrvexLogImpl.h"
#include "Shared/Utils/LoadedFiles.h"
#include "support/TempDir.h"
#include "unit/Alg/Shared/OrvexInterprocess/GateMessage.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

const char* kModule = "ORVEX_LOG_FXModule";

// A final newline adds no empty entry: "a\nb\n" gives two lines, and empty text gives none. A last
// line without a newline still counts.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool EndsWith(const std::string& s, const std::string& end) {
    // The size is compared first because the subtraction would wrap for a string shorter than the
    // ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class FileLogTest : public ::testing::Test {
  protected:
    void SetUp() override { zplatform::StartLogCapture(); }
    void TearDown() override { zplatform::StopLogCapture(); }
    // The result tells whether the request was accepted, not whether the file could be opened. For
    // a symbolic link it is true, and the failure shows up only in the captured platform log.
    bool Open(const std::string& path) {
        return m_log.SetLogOutput(("FILE_LOG://" + path).c_str(), true, false);
    }
    void Drain() { m_log.GetFileOutput().Drain(); }
    bool AndroidLogged(const std::string& part) {
        for (const auto& line : zplatform::CapturedLogLines())
            if (line.text.find(part) != std::string::npos)
                return true;
        return false;
    }

    // The member order matters: m_levels must exist before m_log is constructed with it, and m_log
    // is destroyed before m_dir, so the log is gone when its folder goes.
    zelmtest::TempDir m_dir{"zelm_log"};
    std::atomic<int32_t> m_levels[ORVEX_LOG_TAG_COUNT];
    OrvexLogImpl m_log{m_levels, {}, false};
};

TEST_F(FileLogTest, AppendsToTheFileUntilClosed) {
    // The stream that writes "kept" lives in a block of its own, so it is flushed and closed
    // before the log opens the same file.
    const std::string path = m_dir.Path("zelm.log");
    { std::ofstream(path) << "kept\n"; }
    ASSERT_TRUE(Open(path));
    EXPECT_FALSE(m_log.AndroidOnly());
    m_log.Dispatch(ORVEX_LEVEL_INFO, kModule, "first line");
    m_log.Dispatch(ORVEX_LEVEL_ERROR, kModule, "second");
    Drain();
    // Flushed line by line: all there before the file is closed.
    std::vector<std::string> lines = SplitLines(zelmtest::ReadWholeFile(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_TRUE(EndsWith(lines[1], " INFO: ORVEX_LOG_FXModule first line")) << lines[1];
    EXPECT_TRUE(EndsWith(lines[2], " ERROR: ORVEX_LOG_FXModule second")) << lines[2];
    int pid = 0;
    // The starred conversions skip the leading time fields and are not counted, so a result of 1
    // means that the pid was read.
    ASSERT_EQ(sscanf(lines[1].c_str(), "%*d-%*d %*d:%*d:%*d:%*d %d", &pid), 1);
    EXPECT_EQ(pid, static_cast<int>(getpid()));

    // Closed: nothing more is written, also while "FILE_LOG" alone is on.
    ASSERT_TRUE(m_log.SetLogOutput("FILE_LOG", false, false));
    m_log.Dispatch(ORVEX_LEVEL_INFO, kModule, "while disabled");
    ASSERT_TRUE(m_log.SetLogOutput("FILE_LOG", true, false));
    m_log.Dispatch(ORVEX_LEVEL_INFO, kModule, "without a file");
    Drain();
    EXPECT_EQ(SplitLines(zelmtest::ReadWholeFile(path)).size(), 3u);

    // Reopened: appended, never truncated.
    ASSERT_TRUE(Open(path));
    m_log.Dispatch(ORVEX_LEVEL_INFO, kModule, "again");
    Drain();
    lines = SplitLines(zelmtest::ReadWholeFile(path));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(EndsWith(lines[3], " again"));
}

TEST_F(FileLogTest, LinesOfConcurrentThreadsArriveWholeAndInTheirOrder) {
    const std::string path = m_dir.Path("threads.log");
    ASSERT_TRUE(Open(path));
    constexpr int kThreads = 4;
    constexpr int kEach = 200;  // fewer than the 1000 that fit: nothing is dropped
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i);
                m_log.Dispatch(ORVEX_LEVEL_INFO, kModule, text.c_str());
            }
        });
    }
    for (auto& th : threads)
        th.join();
    Drain();
    // The next line number expected from each thread. Threads may interleave freely, but each
    // one's own lines must count 0, 1, 2 and so on. Together with the total of 800 this shows that
    // no line was lost, doubled or reordered.
    std::vector<int> next(kThreads, 0);
    std::vector<std::string> lines = SplitLines(zelmtest::ReadWholeFile(path));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEach));
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        // Searching for the level skips the varying prefix, and the scan then starts at a fixed
        // text. A line torn by another thread would fail one of these checks.
        size_t at = line.find(" INFO: ORVEX_LOG_FXModule thread ");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(sscanf(line.c_str() + at, " INFO: ORVEX_LOG_FXModule thread %d line %d", &t, &i),
                  2)
            << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[static_cast<size_t>(t)]++) << line;
    }
}

// The mode fopen gives: 0666 less the process mask, which stays as it was.
TEST_F(FileLogTest, NewFileGetsTheModeTheMaskGives) {
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        const mode_t before = umask(mask);
        // The mask is printed in decimal, giving new18.log and new63.log, so each round creates a
        // file that did not exist before.
        const std::string path = m_dir.Path("new" + std::to_string(mask) + ".log");
        ASSERT_TRUE(Open(path));
        // The worker opens the file, so the mask has to stay in force until the queue has been
        // drained.
        Drain();
        // umask can only be read by setting it: this call restores the old mask and returns the
        // one that was in force, which the log must not have changed.
        const mode_t during = umask(before);
        EXPECT_EQ(during, mask);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Mask 022 gives 0644 and mask 077 gives 0600.
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << path;
    }
}

TEST_F(FileLogTest, RefusesLinksAndAnythingButARegularFile) {
    const std::string target = m_dir.Path("target.log");
    { std::ofstream(target) << "target\n"; }
    const std::string link = m_dir.Path("link.log");
    const std::string dangling = m_dir.Path("dangling.log");
    const std::string fifo = m_dir.Path("fifo.log");
    const std::string hardLink = m_dir.Path("hard.log");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Points at a file that does not exist. Opening through the link for writing could create it,
    // which the last check of the test rules out.
    ASSERT_EQ(symlink((m_dir.Path("created.log")).c_str(), dangling.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The local string named link hides the function, hence the qualified call. A hard link is
    // itself a regular file, so its type alone does not tell it from an ordinary log.
    ASSERT_EQ(::link(target.c_str(), hardLink.c_str()), 0);
    for (const std::string& path :
         {link, dangling, fifo, hardLink, m_dir.Path(), std::string("/dev/null")}) {
        // Cleared for each path, so that the failure found below belongs to this round.
        zplatform::ClearCapturedLog();
        // Enabled as asked, but the file is not opened: lines are discarded.
        EXPECT_TRUE(Open(path)) << path;
        m_log.Dispatch(ORVEX_LEVEL_INFO, kModule, "redirected?");
        // The failure is reported from the worker, so it can be looked for only after the drain.
        Drain();
        EXPECT_TRUE(AndroidLogged("FileWriter::Open " + path + " fail ")) << path;
    }
    EXPECT_EQ(zelmtest::ReadWholeFile(target), "target\n");
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path("created.log")));
}

TEST_F(FileLogTest, LineAfterDroppedLinesStartsWithAStar) {
    const std::string path = m_dir.Path("loss.log");
    ASSERT_TRUE(Open(path));
    // While the worker is held in this message it takes nothing else from the queue, which makes
    // the number of refused lines exact.
    auto gate = std::make_shared<OrvexInterprocess::GateMessage>();
    ASSERT_TRUE(m_log.GetFileOutput().GetQueue().Enqueue(gate));
    gate->WaitStarted();  // the file is open, nothing pending: 1000 lines fit
    for (int i = 0; i < 1005; ++i)
        m_log.Dispatch(ORVEX_LEVEL_INFO, kModule, ("line " + std::to_string(i)).c_str());
    gate->Release();
    Drain();
    // Sent after the drain, when there is room again, so this is the first line accepted after the
    // loss and the one that carries the mark. The file then holds 1000 lines plus this one.
    m_log.Dispatch(ORVEX_LEVEL_INFO, kModule, "after the gap");
    Drain();
    std::vector<std::string> lines = SplitLines(zelmtest::ReadWholeFile(path));
    const size_t kept = 1000;
    ASSERT_EQ(lines.size(), kept + 1);
    for (size_t i = 0; i < kept; ++i)
        ASSERT_TRUE(EndsWith(lines[i], " line " + std::to_string(i))) << lines[i];
    // rfind with position 0 matches only at the very start of the line.
    EXPECT_EQ(lines.back().rfind("* ", 0), 0u) << lines.back();
    EXPECT_TRUE(EndsWith(lines.back(), " after the gap"));
    EXPECT_TRUE(AndroidLogged("MessageQueue::Enqueue() Message Queue full"));
}

// A file presets or configuration were loaded from is refused when asked
// for, and again when the name asked for is that file by the time the
// writer opens it (swapped in meanwhile): it keeps its content.
TEST_F(FileLogTest, FileThePresetsCameFromIsNeverOpened) {
    const std::string loaded = m_dir.Path("presets.zps");
    ASSERT_TRUE(m_dir.Write("presets.zps", "ZPS bytes"));
    struct stat st;
    ASSERT_EQ(stat(loaded.c_str(), &st), 0);
    // The file is noted by device and inode, not by name. A rename within the folder keeps both,
    // so the file is still recognised under its new name.
    LoadedFiles::Note({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
                      LoadedFiles::kSystemPresets);
    // Refused at the request itself, unlike a link, for which the request succeeds and the later
    // open fails.
    EXPECT_FALSE(Open(loaded));

    const std::string later = m_dir.Path("later.log");
    // Holding the worker leaves a gap between accepting the request for later.log and opening it,
    // and the rename happens in that gap.
    auto gate = std::make_shared<OrvexInterprocess::GateMessage>();
    ASSERT_TRUE(m_log.GetFileOutput().GetQueue().Enqueue(gate));
    gate->WaitStarted();
    ASSERT_TRUE(Open(later));  // nothing there yet
    ASSERT_EQ(rename(loaded.c_str(), later.c_str()), 0);
    gate->Release();
    m_log.Dispatch(ORVEX_LEVEL_INFO, kModule, "not for a preset file");
    Drain();
    EXPECT_EQ(zelmtest::ReadWholeFile(later), "ZPS bytes");
    EXPECT_TRUE(AndroidLogged("FileWriter::Open"));
}

}  // namespace
}  // namespace OrvexFX
