// Host-only controls of the platform layer, for tests and zelmfx. Nothing in
// the effect library includes this header.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zplatform {

// Root directory under which absolute device paths resolve ("" = none).
// Also read once from the environment variable ZELM_HOST_ROOT.
void SetHostRoot(const std::string& root);
std::string GetHostRoot();

void SetProperty(const std::string& name, const std::string& value);
void ClearProperties();
// Reads "name=value" lines ('#' starts a comment); returns false when the file
// cannot be opened.
bool LoadPropertiesFile(const std::string& path);

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

// While capturing, log lines are kept in memory (and still printed unless
// echo is off).
void StartLogCapture(bool echo = false);
std::vector<LogLine> StopLogCapture();
std::vector<LogLine> CapturedLogLines();
void ClearCapturedLog();
// Silences printing of log lines to standard error (capture still works).
void SetLogEcho(bool echo);

}  // namespace zplatform
