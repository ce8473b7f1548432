// The logger: thresholds, outputs, the line format and its own loader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "Log/OrvexLog.h"
#include "Log/OrvexLogImpl.h"
#include "support/ScopedLogLevel.h"
#include "support/TempDir.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

using zplatform::LogLine;

// Doubles as the tag the logger puts on its own warnings, which SetLogLevelRefusals checks.
const char* kModule = "ORVEX_LOG_FXModule";

// A logger of its own per test: its thresholds, no configuration file.
class LoggerTest : public ::testing::Test {
  protected:
    // gtest builds the fixture's members before SetUp, so anything m_log writes while it is
    // constructed falls outside the capture.
    void SetUp() override { zplatform::StartLogCapture(); }
    void TearDown() override { zplatform::StopLogCapture(); }

    std::vector<LogLine> Lines() { return zplatform::CapturedLogLines(); }
    bool Logged(const std::string& text) {
        // Compares the whole message, so a trailing blank or a missing prefix counts as a miss.
        for (const auto& l : Lines())
            if (l.text == text)
                return true;
        return false;
    }
    int32_t Level(uint32_t tag) { return m_levels[tag].load(); }

    // Declared before m_log, which receives the array in its constructor. Members are destroyed in
    // reverse order, so the thresholds also outlive the logger.
    std::atomic<int32_t> m_levels[ORVEX_LOG_TAG_COUNT];
    // The empty list leaves no configuration file to read, and false finishes the load inside the
    // constructor, so tests can check levels at once.
    OrvexLogImpl m_log{m_levels, {}, false};
};

TEST_F(LoggerTest, DefaultsShowInfoOnTheAndroidLogOnly) {
    // Level 2 is the threshold that each tag starts with; the stream outputs print that level as
    // "INFO:".
    for (uint32_t t = 0; t < ORVEX_LOG_TAG_COUNT; ++t)
        EXPECT_EQ(Level(t), 2);
    EXPECT_TRUE(m_log.AndroidOnly());
    m_log.Dispatch(ORVEX_LEVEL_INFO, kModule, "hello");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    // Android's own priority scale, where 4 is info, not the logger's 0 to 4.
    EXPECT_EQ(lines[0].priority, 4);
    EXPECT_EQ(lines[0].tag, kModule);
    EXPECT_EQ(lines[0].text, "hello");
}

TEST_F(LoggerTest, SetLogLevelByTagAndForAll) {
    // ORVEX_LOG_ALL overwrites the entry of each tag. The later call for ORVEX_LOG_Preset then
    // changes that one entry and leaves ORVEX_LOG_FXModule at 0.
    EXPECT_TRUE(m_log.SetLogLevel("ORVEX_LOG_ALL", 0, false));
    for (uint32_t t = 0; t < ORVEX_LOG_TAG_COUNT; ++t)
        EXPECT_EQ(Level(t), 0);
    EXPECT_TRUE(m_log.SetLogLevel("ORVEX_LOG_Preset", 4, false));
    EXPECT_EQ(Level(ORVEX_LOG_Preset), 4);
    EXPECT_EQ(Level(ORVEX_LOG_FXModule), 0);
}

// Levels 0 and 4 are accepted above, and 5 is the first one refused. That refusal gives two lines
// in a fixed order, the level first and then the tag. Tag lookup respects case, so
// ORVEX_LOG_fxmodule is unknown, and a null name gets a warning of its own.
TEST_F(LoggerTest, SetLogLevelRefusals) {
    struct Case {
        const char* tag;
        uint32_t level;
        std::vector<std::string> warnings;
    } cases[] = {
        {"ORVEX_LOG_FXModule",
         5,
         {"OrvexLogImpl::SetLogLevelORVEX_LOG_FXModule : log level 5 is not valid",
          "OrvexLogImpl::SetLogLevel can't find log tag ORVEX_LOG_FXModule"}},
        {"ORVEX_LOG_fxmodule",
         1,
         {"OrvexLogImpl::SetLogLevel can't find log tag ORVEX_LOG_fxmodule"}},
        {nullptr, 1, {"OrvexLogImpl::SetLogLevel szTagName is NULL"}},
    };
    for (const Case& c : cases) {
        // Each case compares the full list of lines, so those of the case before must go first.
        zplatform::ClearCapturedLog();
        EXPECT_FALSE(m_log.SetLogLevel(c.tag, c.level, false));
        auto lines = Lines();
        // Stops here on a wrong count, since the loop below indexes c.warnings by the number of
        // captured lines.
        ASSERT_EQ(lines.size(), c.warnings.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.warnings[i]);
            EXPECT_EQ(lines[i].priority, 5);
            EXPECT_EQ(lines[i].tag, kModule);
        }
    }
    // A refused call must leave the thresholds as they were.
    for (uint32_t t = 0; t < ORVEX_LOG_TAG_COUNT; ++t)
        EXPECT_EQ(Level(t), 2);
}

TEST_F(LoggerTest, OutputNamesAreExact) {
    // The near misses cover an unknown name, wrong case and a name cut short: "STDOUT" does not
    // match STDOUT_LOG.
    for (const char* name : {"SYS_LOG", "android_log", "STDOUT", "file_log"}) {
        zplatform::ClearCapturedLog();
        EXPECT_FALSE(m_log.SetLogOutput(name, true, false)) << name;
        EXPECT_TRUE(
            Logged(std::string("OrvexLogImpl::SetLogOutput can't find log output ") + name));
    }
    EXPECT_FALSE(m_log.SetLogOutput(nullptr, true, false));
    EXPECT_TRUE(Logged("OrvexLogImpl::SetLogOutput szOutputName is NULL"));
    EXPECT_TRUE(m_log.SetLogOutput("STDERR_LOG", true, false));
    // ANDROID_LOG is still on here; one more enabled output is enough to make AndroidOnly false.
    EXPECT_FALSE(m_log.AndroidOnly());
}

TEST_F(LoggerTest, StreamLinesCarryTimestampAndIds) {
    FILE* sink = tmpfile();
    ASSERT_NE(sink, nullptr);
    // Slot 2 holds STDOUT_LOG. The replacement goes in before SetLogOutput, because that call
    // finds the output by its name and the switch has to reach the new object.
    m_log.SetOutput(2, std::make_shared<StreamLogOutput>("STDOUT_LOG", sink));
    EXPECT_TRUE(m_log.SetLogOutput("STDOUT_LOG", true, false));
    EXPECT_TRUE(m_log.SetLogOutput("ANDROID_LOG", false, false));
    m_log.Dispatch(ORVEX_LEVEL_WARNING, kModule, "two words");
    EXPECT_TRUE(Lines().empty());

    // C requires a repositioning or a flush between writing to a stream and reading from it; this
    // also goes back to the first line.
    rewind(sink);
    char buf[256] = {};
    ASSERT_NE(fgets(buf, sizeof(buf), sink), nullptr);
    fclose(sink);
    // "MM-DD hh:mm:ss:mmm pid tid WARNING: tag message"
    int month, day, hour, minute, second, millis, pid, tid, consumed = 0;
    // %n stores the number of characters read so far and is not counted in the result, hence 8 and
    // not 9. The blank before it skips the separator, so buf + consumed points at "WARNING:".
    ASSERT_EQ(sscanf(buf, "%2d-%2d %2d:%2d:%2d:%3d %d %d %n", &month, &day, &hour, &minute, &second,
                     &millis, &pid, &tid, &consumed),
              8)
        << buf;
    // "MM-DD hh:mm:ss:mmm" is 18 characters long, so the blank after it sits at index 18. sscanf
    // would also accept unpadded fields such as "7" for the milliseconds; this check does not.
    EXPECT_EQ(buf[18], ' ') << buf;
    EXPECT_EQ(pid, static_cast<int>(getpid()));
    EXPECT_STREQ(buf + consumed, "WARNING: ORVEX_LOG_FXModule two words\n");
}

// An output that logs through the logger the moment its flag is set, as
// another thread may before the logger has recomputed its summary.
class LogsWhileSwitchedOn : public LogOutput {
  public:
    explicit LogsWhileSwitchedOn(OrvexLogImpl& log) : LogOutput("STDERR_LOG"), m_log(log) {}
    // The base class sets the flag first, so Dispatch already finds this output enabled while
    // SetLogOutput is still running. Only a matching name that is being switched on logs;
    // switching off stays silent.
    bool Enable(const char* name, bool enable) override {
        const bool matched = LogOutput::Enable(name, enable);
        if (matched && enable)
            m_log.Dispatch(ORVEX_LEVEL_ERROR, kModule, "meanwhile");
        return matched;
    }
    void Log(const std::string& timestamp, int pid, int tid, uint32_t level, const char* tag,
             const char* message) override {
        // Keeps the line formatted from exactly the arguments the logger passed, so a timestamp or
        // id it left empty shows up in the checks.
        m_vLines.push_back(FormatLogLine(timestamp, pid, tid, level, tag, message));
    }
    OrvexLogImpl& m_log;
    std::vector<std::string> m_vLines;
};

TEST_F(LoggerTest, ALineWrittenWhileAnOutputIsSwitchedOnHasEveryField) {
    auto output = std::make_shared<LogsWhileSwitchedOn>(m_log);
    // The test keeps its own pointer to the output in order to read m_vLines afterwards.
    m_log.SetOutput(3, output);
    ASSERT_TRUE(m_log.SetLogOutput("STDERR_LOG", true, false));
    m_log.Dispatch(ORVEX_LEVEL_ERROR, kModule, "after");
    // One line is "meanwhile", sent from inside Enable, and the other is "after", sent once
    // SetLogOutput has returned.
    ASSERT_EQ(output->m_vLines.size(), 2u);
    const std::string ids =
        " " + std::to_string(getpid()) + " " + std::to_string(OrvexLogImpl::ThreadId()) + " ";
    for (const std::string& line : output->m_vLines) {
        int month = 0, day = 0;
        // An empty timestamp would give fewer than two conversions.
        EXPECT_EQ(sscanf(line.c_str(), "%2d-%2d ", &month, &day), 2) << line;
        // The ids must start right behind the 18 timestamp characters. With pid 12 and tid 34 the
        // text " 12 34 " is found at index 18.
        EXPECT_EQ(line.find(ids), 18u) << line;
    }
    // The output refers back to m_log, so it is taken out of the logger before either of them goes
    // away.
    m_log.SetOutput(3, nullptr);
}

TEST_F(LoggerTest, NoOutputSilencesEvenTheLoggersOwnWarnings) {
    // ANDROID_LOG is the only output on by default, so this leaves none.
    EXPECT_TRUE(m_log.SetLogOutput("ANDROID_LOG", false, false));
    EXPECT_FALSE(m_log.AnyOutputEnabled());
    zplatform::ClearCapturedLog();
    // An unknown tag normally produces a warning; with no output enabled it is dropped just like
    // the error dispatched below.
    m_log.SetLogLevel("NO_SUCH_TAG", 1, false);
    m_log.Dispatch(ORVEX_LEVEL_ERROR, kModule, "lost");
    EXPECT_TRUE(Lines().empty());
}

TEST_F(LoggerTest, StreamLinesNameTheirLevel) {
    FILE* sink = tmpfile();
    ASSERT_NE(sink, nullptr);
    m_log.SetOutput(2, std::make_shared<StreamLogOutput>("STDOUT_LOG", sink));
    EXPECT_TRUE(m_log.SetLogOutput("STDOUT_LOG", true, false));
    // Indexed by level; 0 and 1 share the name DEBUG.
    const char* expected[] = {"DEBUG:", "DEBUG:", "INFO:", "WARNING:", "ERROR:"};
    // The thresholds are still 2, yet levels 0 and 1 are written too: Dispatch does not filter,
    // that is left to the call sites.
    for (uint32_t level = 0; level <= 4; ++level)
        m_log.Dispatch(level, kModule, "text");
    rewind(sink);
    char buf[256];
    // Lines come back in the order they were dispatched, one per level, so the loop index still
    // selects the expected name.
    for (uint32_t level = 0; level <= 4; ++level) {
        ASSERT_NE(fgets(buf, sizeof(buf), sink), nullptr);
        EXPECT_NE(
            strstr(buf, (std::string(" ") + expected[level] + " " + kModule + " text\n").c_str()),
            nullptr)
            << buf;
    }
    // Detach first, then close, so that the logger no longer holds an output on a closed stream.
    m_log.SetOutput(2, nullptr);
    fclose(sink);
}

// ---- The loader's own grammar ----

struct LoaderCase {
    // Becomes part of the gtest name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // The configuration text itself, not a path, despite the name of LoadFromIniFile.
    const char* text;
    int32_t module;    // expected threshold of ORVEX_LOG_FXModule
    bool stdoutOn;     // expected state of STDOUT_LOG
    const char* warn;  // a warning that must appear, or nullptr
};

// Inherits the fixture, so each case starts from a new logger with thresholds of 2 and STDOUT_LOG
// off.
class LoaderTest : public LoggerTest, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(LoaderTest, AppliesTheLogSections) {
    const LoaderCase& c = GetParam();
    m_log.LoadFromIniFile(c.text);
    EXPECT_EQ(Level(ORVEX_LOG_FXModule), c.module);
    EXPECT_EQ(m_log.GetOutput(2)->IsEnabled(), c.stdoutOn);
    // A null warn means that nothing is checked, not that the loader must stay silent.
    if (c.warn != nullptr) {
        EXPECT_TRUE(Logged(c.warn)) << c.warn;
    }
}

// A result of 2 and false means the text changed nothing. The key runs up to "=", blanks included,
// so "ORVEX_LOG_FXModule = 1" looks up a name with a trailing space and fails. Values are read as
// a leading number: " 0abc" gives 0, while "x" is an invalid argument. For outputs only 1 enables,
// so STDOUT_LOG=2 stays off.
INSTANTIATE_TEST_SUITE_P(
    Grammar, LoaderTest,
    ::testing::Values(
        LoaderCase{"plain", "[OrvexLogTag]\nORVEX_LOG_FXModule=1\n", 1, false, nullptr},
        LoaderCase{"spaces_around_equals_name_keeps_space",
                   "[OrvexLogTag]\nORVEX_LOG_FXModule = 1\n", 2, false,
                   "OrvexLogImpl::SetLogLevel can't find log tag ORVEX_LOG_FXModule "},
        LoaderCase{"value_with_trailing_text", "[OrvexLogTag]\nORVEX_LOG_FXModule= 0abc", 0, false,
                   nullptr},
        LoaderCase{"not_a_number", "[OrvexLogTag]\nORVEX_LOG_FXModule=x\n", 2, false,
                   "OrvexLogImpl::LoadFromIniFile invalid argument ORVEX_LOG_FXModule=x"},
        LoaderCase{"output_only_one_enables", "[OrvexLogOutput]\nSTDOUT_LOG=2\n", 2, false,
                   nullptr},
        LoaderCase{"output_enabled", "[OrvexLogOutput]\r\nSTDOUT_LOG=1\r\n", 2, true, nullptr},
        LoaderCase{"header_with_trailing_blanks", "  [OrvexLogTag] \t\nORVEX_LOG_FXModule=3", 3,
                   false, nullptr},
        LoaderCase{"section_names_are_case_sensitive", "[orvexlogtag]\nORVEX_LOG_FXModule=1\n", 2,
                   false, nullptr},
        LoaderCase{"comments", "[OrvexLogTag]\n#ORVEX_LOG_FXModule=1\n;ORVEX_LOG_FXModule=0\n", 2,
                   false, nullptr},
        LoaderCase{"keys_outside_sections_ignored", "ORVEX_LOG_FXModule=1\n[Other]\nSTDOUT_LOG=1\n",
                   2, false, nullptr},
        LoaderCase{"last_line_without_newline", "[OrvexLogOutput]\nSTDOUT_LOG=1", 2, true,
                   nullptr}),
    [](const ::testing::TestParamInfo<LoaderCase>& p) { return std::string(p.param.name); });

TEST(LoggerFile, LoadsTheFirstFileThatOpens) {
    zelmtest::TempDir dir("zelm_log");
    ASSERT_TRUE(dir.Ok());
    std::string missing = dir.Path("missing.ini");
    std::string present = dir.Path("present.ini");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the logger opens it.
    std::ofstream(present) << "[OrvexLogTag]\nORVEX_LOG_FXModule=0\n";
    zplatform::StartLogCapture();
    std::atomic<int32_t> levels[ORVEX_LOG_TAG_COUNT];
    // The missing path comes first, so the logger has to move on to the second one to reach level
    // 0.
    OrvexLogImpl log(levels, {missing, present}, false);
    auto lines = zplatform::StopLogCapture();
    EXPECT_EQ(levels[ORVEX_LOG_FXModule].load(), 0);
    // A single line means that the file that could not be opened is passed over without a message.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "OrvexLog::OrvexLog LoadIni succeed from " + present);
    EXPECT_EQ(lines[0].priority, 2);
}

TEST(LoggerFile, OutsideSettersWaitForTheInitialLoad) {
    // The in-memory source holds the loading thread until the test lets go.
    std::mutex mutex;
    std::condition_variable cond;
    bool release = false;
    // Waiting on a predicate covers both a spurious wakeup and a release that happens before the
    // loader starts to wait.
    auto memoryText = [&]() -> std::string {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return release; });
        return "[OrvexLogTag]\nORVEX_LOG_Preset=3\n";
    };
    zplatform::StartLogCapture();
    std::atomic<int32_t> levels[ORVEX_LOG_TAG_COUNT];
    {
        // The path does not exist, so the settings come from memoryText. The inner scope destroys
        // the logger before the capture is read, while the mutex, the condition and the flag it
        // refers to are still alive.
        OrvexLogImpl log(levels, {"/nonexistent/zelm_conf.ini"}, true, memoryText);
        // Both setters return false at once instead of blocking; if they waited for the load, the
        // test would hang, as release is set only afterwards.
        EXPECT_FALSE(log.SetLogLevel(kModule, 1, false));
        EXPECT_FALSE(log.SetLogOutput("STDOUT_LOG", true, false));
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        cond.notify_all();
        // Setters are accepted only once InitDone is true, so the next call must not come earlier.
        while (!log.InitDone())
            std::this_thread::yield();
        EXPECT_TRUE(log.SetLogLevel(kModule, 1, false));
    }
    auto lines = zplatform::StopLogCapture();
    // 3 comes from the in-memory text and 1 from the setter call made after the load.
    EXPECT_EQ(levels[ORVEX_LOG_Preset].load(), 3);
    EXPECT_EQ(levels[ORVEX_LOG_FXModule].load(), 1);
    // At least two, because the load may add lines of its own. The two refusals come first, as the
    // loader is held until both are written.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].text,
              "Init did not finish. Please wait for a while to call SetLogLevel again");
    EXPECT_EQ(lines[1].text,
              "Init did not finish. Please wait for a while to call SetLogOutput again");
}

// ---- The process-wide logger and the call-site convention ----

TEST(ProcessLogger, CallSitesFilterBeforeFormatting) {
    // The default threshold, whatever earlier tests of this process set.
    zelmtest::ScopedLogLevel level(ORVEX_LOG_FXModule, ORVEX_LEVEL_INFO);
    int formatted = 0;
    // Counts how often a macro evaluates its argument, which shows whether a filtered call costs
    // anything.
    auto arg = [&formatted] {
        ++formatted;
        return 1;
    };
    zplatform::StartLogCapture();
    // Below the threshold of 2, so arg() must not run.
    ZLOGD("debug %d", arg());
    ZLOGI("info %d", arg());
    // At 4 the warning is dropped and the error still passes.
    OrvexLog::m_nLevel[ORVEX_LOG_FXModule] = 4;
    ZLOGW("warning %d", arg());
    ZLOGE("error %d", arg());
    // Opens the threshold fully, so that the function entry line gets through.
    OrvexLog::m_nLevel[ORVEX_LOG_FXModule] = 0;
    ZLOG_ENTER();
    auto lines = zplatform::StopLogCapture();
    EXPECT_EQ(formatted, 2);
    // Three calls after the info line would suggest otherwise, but only two of them log: the error
    // writes a location line and then its message, and ZLOG_ENTER adds the fourth.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "info 1");
    int line = 0;
    // The location has the form "OrvexLogTest.cpp:<line>" and ends in ", ". The number is parsed
    // but not compared, so edits above do not break the test.
    size_t at = lines[1].text.find("OrvexLogTest.cpp:");
    ASSERT_NE(at, std::string::npos) << lines[1].text;
    EXPECT_EQ(sscanf(lines[1].text.c_str() + at, "OrvexLogTest.cpp:%d", &line), 1);
    EXPECT_EQ(lines[1].text.substr(lines[1].text.size() - 2), ", ");
    EXPECT_EQ(lines[2].text, "error 1");
    EXPECT_EQ(lines[2].priority, 6);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(lines[3].text.rfind("Entering function ", 0), 0u);
    EXPECT_EQ(lines[3].priority, 2);
}

TEST(ProcessLogger, LongMessagesAreCutTo1023Characters) {
    OrvexLog& log = OrvexLog::Instance();
    // Of 2000 characters the last 977 are dropped, not continued on a second line: two calls give
    // two lines. Both entry points must cut at the same length.
    std::string text(2000, 'x');
    zplatform::StartLogCapture();
    log.Log(ORVEX_LEVEL_INFO, kModule, "%s", text.c_str());
    log.LogAndroidOnly(ORVEX_LEVEL_INFO, kModule, "%s", text.c_str());
    auto lines = zplatform::StopLogCapture();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, std::string(1023, 'x'));
    EXPECT_EQ(lines[1].text, std::string(1023, 'x'));
}

}  // namespace
}  // namespace OrvexFX
