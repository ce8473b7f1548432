#include "Log/LogOutput.h"

#include <android/log.h>
#include <string.h>

namespace OrvexFX {

bool LogOutput::Enable(const char* name, bool enable) {
    if (name == nullptr || m_strName != name)
        return false;
    m_bEnabled.store(enable, std::memory_order_relaxed);
    return true;
}

void AndroidLogOutput::Log(const std::string&, int, int, uint32_t level, const char* tag,
                           const char* message) {
    static const int kPriority[] = {ANDROID_LOG_VERBOSE, ANDROID_LOG_DEBUG, ANDROID_LOG_INFO,
                                    ANDROID_LOG_WARN, ANDROID_LOG_ERROR};
    // The message is formatted already: written as it is (what "%s" of
    // __android_log_print would write, without formatting it again).
    __android_log_write(level <= 4 ? kPriority[level] : ANDROID_LOG_ERROR, tag, message);
}

void StreamLogOutput::Log(const std::string& timestamp, int pid, int tid, uint32_t level,
                          const char* tag, const char* message) {
    // One call per line: stdio's own lock keeps lines whole across threads.
    fprintf(m_pStream, "%s\n", FormatLogLine(timestamp, pid, tid, level, tag, message).c_str());
}

const char* LogLevelPrefix(uint32_t level) {
    static const char* const kPrefix[] = {"DEBUG:", "DEBUG:", "INFO:", "WARNING:", "ERROR:"};
    return level <= 4 ? kPrefix[level] : "ERROR:";
}

// FileLineRing::Push spells out the same layout with snprintf, so change both together. tag and
// message must not be null.
std::string FormatLogLine(const std::string& timestamp, int pid, int tid, uint32_t level,
                          const char* tag, const char* message) {
    std::string line = timestamp;
    line += ' ';
    line += std::to_string(pid);
    line += ' ';
    line += std::to_string(tid);
    line += ' ';
    line += LogLevelPrefix(level);
    line += ' ';
    line += tag;
    line += ' ';
    line += message;
    return line;
}

}  // namespace OrvexFX
