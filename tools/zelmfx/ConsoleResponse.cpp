/*
 * Computes a response curve in a child process and publishes it as a "response" event. Request
 * stores a state under the mutex and wakes the worker thread; Run takes it and calls Measure
 * outside the lock, so callers do not wait for a run. Measure starts the program with a temporary
 * folder for its output, reads the CSV back, removes the folder and sends the points as JSON.
 * Start must come before any run can happen, and Stop ends the thread.
 */
#include "ConsoleResponse.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

extern char** environ;

namespace zelmfx {
namespace {

// Short and coarse: the page wants a curve within half a second, not a
// measurement report.
constexpr const char* kSweepSeconds = "1";
constexpr const char* kPointsPerOctave = "12";

// A file that cannot be opened gives an empty text, and a longer one is cut at limit, since gcount
// tells how much really arrived.
std::string ReadFile(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(&text[0], static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

}  // namespace

ConsoleResponse::ConsoleResponse(std::string program, std::string library, std::string presets,
                                 ConsoleEvents& events)
    : m_strProgram(std::move(program)),
      m_strLibrary(std::move(library)),
      m_strPresets(std::move(presets)),
      m_events(events) {}

ConsoleResponse::~ConsoleResponse() {
    Stop();
}

void ConsoleResponse::Start() {
    m_thread = std::thread([this] { Run(); });
}

// A run in progress is finished first, as the flag is looked at between runs. Calling this again
// does no harm: the thread is no longer joinable. The flag stays set, so a thread started
// afterwards would return at once.
void ConsoleResponse::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cond.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ConsoleResponse::Request(const State& state) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // One slot, not a queue: of three requests made during a run, the last one alone is
        // measured next.
        m_pending = state;
        m_bPending = true;
    }
    m_cond.notify_all();
}

std::string ConsoleResponse::StateText(const State& state) {
    std::ostringstream s;
    s << "console:";
    if (state.outputMode >= 0)
        s << " om=" << state.outputMode;
    if (state.soundMode >= 0)
        s << " sm=" << state.soundMode;
    // Output mode 2 and the value -6 for id 2 give "console: om=2 set=0x2=-6". Seventeen
    // significant digits let a double survive the trip through text unchanged.
    for (const auto& [id, v] : state.values) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), " set=0x%x=%.17g", id, v);
        s << buf;
    }
    return s.str();
}

void ConsoleResponse::Run() {
    while (true) {
        State state;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cond.wait(lock, [&] { return m_bStop || m_bPending; });
            if (m_bStop)
                return;
            // Taking the state and clearing the flag under one lock keeps a Request that arrives
            // during the run pending for the next round.
            state = std::move(m_pending);
            m_bPending = false;
        }
        Measure(state);
    }
}

void ConsoleResponse::Measure(const State& state) {
    const auto start = std::chrono::steady_clock::now();
    char dir[] = "/tmp/zelmfx-console-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        m_events.Publish("response",
                         nlohmann::json{{"ok", false}, {"error", "no temporary folder"}}.dump());
        return;
    }
    const std::string csv = std::string(dir) + "/response.csv";
    const std::string log = std::string(dir) + "/log.txt";
    std::vector<std::string> args{
        m_strProgram,     "response",       m_strLibrary, "--presets",   m_strPresets,
        "--state",        StateText(state), "--seconds",  kSweepSeconds, "--points",
        kPointsPerOctave, "--csv",          csv};
    // argv points into the strings of args, so args must not change or go away before the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Order matters: stdout is opened on the log first, then stderr is made a copy of it, so both
    // end up in one file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, m_strProgram.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // False when the child could not be started or was ended by a signal; a nonzero exit code
    // still counts as having run.
    const bool ran = rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    const std::string text = ReadFile(csv, 1 << 20);
    const std::string output = ReadFile(log, 4096);
    unlink(csv.c_str());
    unlink(log.c_str());
    rmdir(dir);

    nlohmann::json j;
    std::vector<double> frequency, dB;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        double f = 0, d = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &f, &d) == 2) {
            frequency.push_back(f);
            dB.push_back(d);
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A run that exits with an error but left points is ok and carries a warning as well. The run
    // number needs no lock because the worker thread alone changes it.
    j["ok"] = ran && !frequency.empty();
    j["run"] = ++m_nRuns;
    j["ms"] = ms;
    j["label"] = "reference engine's response (computed by zelmfx, not measured on the device)";
    j["state"] = StateText(state);
    j["frequency"] = frequency;
    j["dB"] = dB;
    // WEXITSTATUS has a meaning for a normal exit only, so ran is tested first. The warning is the
    // first 4096 bytes of the child's output.
    if (!ran || WEXITSTATUS(status) != 0)
        j["warning"] = output;
    m_events.Publish("response", j.dump());
}

}  // namespace zelmfx
