// Destinations of the logger: the Android log and the two standard streams.
// The file output (FileLogOutput.h) takes slot 4.
#pragma once

#include <stdio.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace OrvexFX {

class LogOutput {
  public:
    explicit LogOutput(std::string name) : m_strName(std::move(name)) {}
    virtual ~LogOutput() = default;
    virtual void Log(const std::string& timestamp, int pid, int tid, uint32_t level,
                     const char* tag, const char* message) = 0;
    // Exact, case-sensitive name match; stores the flag on a match.
    virtual bool Enable(const char* name, bool enable);

    bool IsEnabled() const { return m_bEnabled.load(std::memory_order_relaxed); }
    const std::string& Name() const { return m_strName; }

  protected:
    std::string m_strName;
    std::atomic<bool> m_bEnabled{false};
};

class AndroidLogOutput : public LogOutput {
  public:
    AndroidLogOutput() : LogOutput("ANDROID_LOG") {}
    void Log(const std::string& timestamp, int pid, int tid, uint32_t level, const char* tag,
             const char* message) override;
};

class StreamLogOutput : public LogOutput {
  public:
    StreamLogOutput(std::string name, FILE* stream)
        : LogOutput(std::move(name)), m_pStream(stream) {}
    void Log(const std::string& timestamp, int pid, int tid, uint32_t level, const char* tag,
             const char* message) override;

  private:
    FILE* m_pStream;
};

class StdoutLogOutput : public StreamLogOutput {
  public:
    StdoutLogOutput() : StreamLogOutput("STDOUT_LOG", stdout) {}
};

class StderrLogOutput : public StreamLogOutput {
  public:
    StderrLogOutput() : StreamLogOutput("STDERR_LOG", stderr) {}
};

// "DEBUG:", "INFO:", ... as stream and file lines carry them.
const char* LogLevelPrefix(uint32_t level);
// The six space-separated fields of a stream or file line (no line feed).
std::string FormatLogLine(const std::string& timestamp, int pid, int tid, uint32_t level,
                          const char* tag, const char* message);

}  // namespace OrvexFX
