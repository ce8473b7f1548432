// The logger's machinery: output slots, the enable summary flags, the
// configuration loader and the setters. It knows nothing of where the
// configuration lives: its creator gives it the files and the in-memory
// text to load.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Log/FileLogOutput.h"
#include "Log/LogOutput.h"

namespace OrvexFX {

class OrvexLogImpl {
  public:
    static constexpr int kSlotCount = 5;
    static constexpr int kFileSlot = 4;

    using TextSource = std::function<std::string()>;
    using PathSource = std::function<std::vector<std::string>()>;

    // levels: the nine thresholds this logger writes. initPaths: the files
    // tried in order by the initial load; memoryText: the configuration
    // text it loads when none of them can be read (none: no third source).
    // With threadedInit the load runs on its own thread (joined at
    // destruction); otherwise before returning.
    OrvexLogImpl(std::atomic<int32_t>* levels, std::vector<std::string> initPaths,
                 bool threadedInit, TextSource memoryText = TextSource());
    // The same with the files named by the initial load itself (on its
    // thread, when threaded).
    OrvexLogImpl(std::atomic<int32_t>* levels, bool threadedInit, PathSource initPaths,
                 TextSource memoryText);
    ~OrvexLogImpl();
    // Joins the loading thread and closes and stops the file output, whose
    // worker still logs; done before anything is released.
    void Shutdown();
    OrvexLogImpl(const OrvexLogImpl&) = delete;
    OrvexLogImpl& operator=(const OrvexLogImpl&) = delete;

    bool SetLogLevel(const char* szTagName, uint32_t level, bool fromInit);
    bool SetLogOutput(const char* szOutputName, bool enable, bool fromInit);
    void Dispatch(uint32_t level, const char* tag, const char* message);
    void DispatchAndroidOnly(uint32_t level, const char* tag, const char* message);
    bool LoadFromFile(const std::string& path);
    void LoadFromIniFile(const std::string& text);

    bool AnyOutputEnabled() const { return m_bAnyOutputEnabled.load(std::memory_order_relaxed); }
    // The Android output is on and no other: a summary for readers; Dispatch
    // looks at each output's own flag.
    bool AndroidOnly() const { return m_bAndroidOnly.load(std::memory_order_relaxed); }
    bool InitDone() const { return m_bInitDone.load(std::memory_order_acquire); }
    // Places an output in a slot (the file output takes slot 4).
    void SetOutput(int slot, std::shared_ptr<LogOutput> output);
    std::shared_ptr<LogOutput> GetOutput(int slot) const { return m_pOutputs[slot]; }
    // The file output of slot 4 as it was created.
    FileLogOutput& GetFileOutput() { return *m_pFileOutput; }

    // "MM-DD hh:mm:ss:mmm" in local time.
    static std::string Timestamp();
    // The calling thread's id (gettid), taken once per thread.
    static int ThreadId();

  private:
    void InitialLoad();
    void RecomputeEnabled();
    void Warn(const std::string& message);

    std::shared_ptr<LogOutput> m_pOutputs[kSlotCount];
    std::shared_ptr<FileLogOutput> m_pFileOutput;
    std::atomic<int32_t>* m_pLevels;
    PathSource m_initPaths;
    TextSource m_memoryText;
    std::atomic<bool> m_bAnyOutputEnabled{false};
    std::atomic<bool> m_bAndroidOnly{false};
    std::thread m_initThread;
    std::atomic<bool> m_bInitDone{false};
    bool m_bThreadedInit;
};

}  // namespace OrvexFX
