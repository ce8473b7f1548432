// The engine call log: one line for every call made into the engine.
//
// Disabled until configured. The lines go to the recorder's own file output,
// independent of the logger's; tests can place another output to see what
// is recorded.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "Log/FileLogOutput.h"
#include "Log/LogOutput.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

class CIniFile;

class AlgFXCallRecorder {
  public:
    static AlgFXCallRecorder& Instance();

    bool IsEnabled() const { return m_bEnabled.load(std::memory_order_relaxed); }
    void SetEnabled(bool enable) { m_bEnabled.store(enable, std::memory_order_relaxed); }

    // Reads "recording" of section "AlgFXRecording": when present, enabled
    // becomes (value == 1); when enabled, the file output opens the log
    // file of the platform level (GetLogFilePath). A disabled recorder keeps
    // an output it enabled earlier.
    void Configure(const CIniFile& confFile);
    // "/data/misc/media/algfx.log" below platform level 24,
    // "/data/misc/audioserver/algfx.log" from 24 on.
    static std::string GetLogFilePath(int32_t platformLevel);

    // Replaces the output the lines are written to; nullptr restores the
    // recorder's own file output.
    void SetOutput(std::shared_ptr<LogOutput> output);
    std::shared_ptr<LogOutput> GetOutput() const;
    // The recorder's own file output (made when first needed: a recorder
    // never enabled has no file output and no writer).
    FileLogOutput& GetFileOutput() { return *FileOutput(); }

    // Formats into a 1024-byte buffer and writes the line at debug level with
    // the module tag; the tag thresholds do not apply. Does nothing while
    // disabled. Never call it from the audio path.
    void Record(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  private:
    AlgFXCallRecorder();

    std::shared_ptr<FileLogOutput> FileOutput() const;

    std::atomic<bool> m_bEnabled{false};
    mutable ZelmMutex m_mutex;  // guards the outputs only; never held while writing
    mutable std::shared_ptr<FileLogOutput> m_pFileOutput ZELM_GUARDED_BY(m_mutex);
    // Null: the file output.
    std::shared_ptr<LogOutput> m_pOutput ZELM_GUARDED_BY(m_mutex);
};

}  // namespace OrvexFX
