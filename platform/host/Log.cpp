// Android log on a host: logcat's brief form on standard error, optionally
// captured in memory for tests.
#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "zplatform/HostControl.h"

namespace {

// The mutex guards both fields below. The echo switch is kept outside as an atomic, so printing a
// line needs no lock.
struct LogState {
    std::mutex mutex;
    bool capturing = false;
    std::vector<zplatform::LogLine> lines;
};

LogState& State() {
    static LogState* state = new LogState;  // never destroyed: logging may outlive statics
    return *state;
}

// The environment is read once, at the first call. Echo starts on unless the variable is exactly
// "0": unset, "" and "00" all leave it on.
std::atomic<bool>& Echo() {
    static std::atomic<bool> echo{[] {
        const char* env = getenv("ZELM_LOG_ECHO");
        return env == nullptr || strcmp(env, "0") != 0;
    }()};
    return echo;
}

// The priority is the index into the letters: 2 gives 'V', 8 (silent) gives 'S'. The range test
// keeps any other number from indexing outside the string.
char PriorityLetter(int prio) {
    static const char kLetters[] = "??VDIWEFS";
    return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? kLetters[prio] : '?';
}

// The whole line in one write, so that lines from concurrent threads never
// interleave (stdio may split a formatted line into several writes).
void WriteLine(int prio, const char* tag, const char* text) {
    char head[64];
    int n = snprintf(head, sizeof(head), "(%5d): ", static_cast<int>(getpid()));
    std::string line;
    // The 16 spare bytes cover the letter, the slash and the newline, so the appends below need
    // not reallocate.
    line.reserve(strlen(tag) + strlen(text) + 16 + static_cast<size_t>(n));
    line += PriorityLetter(prio);
    line += '/';
    line += tag;
    line.append(head, static_cast<size_t>(n));
    line += text;
    line += '\n';
    const char* p = line.data();
    size_t left = line.size();
    // A write may take only part of the line, so the rest is sent again from where it stopped. Any
    // failure but EINTR drops the remainder, as there is nowhere left to report it.
    while (left > 0) {
        ssize_t written = write(STDERR_FILENO, p, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        p += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
    if (tag == nullptr)
        tag = "";
    if (text == nullptr)
        text = "";
    LogState& state = State();
    {
        // The lock ends with this block, before the echo, so a slow standard error does not hold
        // up other threads. Captured and printed order may therefore differ between threads.
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.capturing)
            state.lines.push_back({prio, tag, text});
    }
    if (Echo().load(std::memory_order_relaxed))
        WriteLine(prio, tag, text);
    return 1;
}

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    // Text beyond 1023 characters is cut off, in the capture as well as in the echo.
    char buf[1024];
    vsnprintf(buf, sizeof(buf), fmt, ap);
    return __android_log_write(prio, tag, buf);
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = __android_log_vprint(prio, tag, fmt, ap);
    va_end(ap);
    return r;
}

namespace zplatform {

// Starting again discards lines captured so far. The echo choice outlasts the capture: stopping
// does not restore the earlier setting.
void StartLogCapture(bool echo) {
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.capturing = true;
    state.lines.clear();
    Echo().store(echo);
}

std::vector<LogLine> StopLogCapture() {
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.capturing = false;
    return std::move(state.lines);
}

// Returns a copy, so the caller can inspect it while other threads go on logging.
std::vector<LogLine> CapturedLogLines() {
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.lines;
}

void ClearCapturedLog() {
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.lines.clear();
}

void SetLogEcho(bool echo) {
    Echo().store(echo);
}

}  // namespace zplatform
