// The engine call log: one line for every call made into the engine.
//
// Disabled until configured. The lines go to one LogOutput (the file output
// once it exists); tests can place their own output to see what is recorded.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "Log/LogOutput.h"

namespace OrvexFX {

class AlgFXCallRecorder {
  public:
    static AlgFXCallRecorder& Instance();

    bool IsEnabled() const { return m_bEnabled.load(std::memory_order_relaxed); }
    void SetEnabled(bool enable) { m_bEnabled.store(enable, std::memory_order_relaxed); }

    // Replaces the output the lines are written to (nullptr: none).
    void SetOutput(std::shared_ptr<LogOutput> output);
    std::shared_ptr<LogOutput> GetOutput() const;

    // Formats into a 1024-byte buffer and writes the line at debug level with
    // the module tag; the tag thresholds do not apply. Does nothing while
    // disabled. Never call it from the audio path.
    void Record(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  private:
    AlgFXCallRecorder() = default;

    std::atomic<bool> m_bEnabled{false};
    mutable std::mutex m_mutex;  // guards m_pOutput only; never held while writing
    std::shared_ptr<LogOutput> m_pOutput;
};

}  // namespace OrvexFX
