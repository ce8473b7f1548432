#include "Log/OrvexLogImpl.h"

#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <sstream>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ConfSources.h"
#include "Shared/Utils/LibraryThread.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

OrvexLogImpl::OrvexLogImpl(std::atomic<int32_t>* levels, std::vector<std::string> initPaths,
                           bool threadedInit, TextSource memoryText)
    : OrvexLogImpl(
          levels, threadedInit, [paths = std::move(initPaths)] { return paths; },
          std::move(memoryText)) {}

OrvexLogImpl::OrvexLogImpl(std::atomic<int32_t>* levels, bool threadedInit, PathSource initPaths,
                           TextSource memoryText)
    : m_pLevels(levels),
      m_initPaths(std::move(initPaths)),
      m_memoryText(std::move(memoryText)),
      m_bThreadedInit(threadedInit) {
    for (uint32_t i = 0; i < ORVEX_LOG_TAG_COUNT; ++i)
        m_pLevels[i].store(2, std::memory_order_relaxed);
    auto android = std::make_shared<AndroidLogOutput>();
    android->Enable("ANDROID_LOG", true);
    m_pOutputs[0] = android;
    m_bAndroidOnly.store(true, std::memory_order_relaxed);
    m_pOutputs[2] = std::make_shared<StdoutLogOutput>();
    m_pOutputs[3] = std::make_shared<StderrLogOutput>();
    m_pFileOutput = std::make_shared<FileLogOutput>();
    m_pOutputs[kFileSlot] = m_pFileOutput;
    m_bAnyOutputEnabled.store(true, std::memory_order_relaxed);
    m_bInitDone.store(false, std::memory_order_relaxed);
    if (m_bThreadedInit) {
        m_initThread = StartLibraryThread("zelm-logconf", [this] { InitialLoad(); });
    } else {
        InitialLoad();
    }
}

OrvexLogImpl::~OrvexLogImpl() {
    Shutdown();
}

void OrvexLogImpl::Shutdown() {
    // The loader may still be switching outputs, so it has to end before the file output is
    // stopped. Without a thread, or after an earlier call, there is nothing to join.
    if (m_initThread.joinable())
        m_initThread.join();
    m_pFileOutput->Shutdown();
}

void OrvexLogImpl::InitialLoad() {
    auto traceLoaded = [this](const std::string& text) {
        if (m_pLevels[ORVEX_LOG_FXModule].load(std::memory_order_relaxed) == 0 && m_pOutputs[0] &&
            m_pOutputs[0]->IsEnabled()) {
            m_pOutputs[0]->Log("", 0, 0, ORVEX_LEVEL_VERBOSE, kOrvexLogTagNames[ORVEX_LOG_FXModule],
                               text.c_str());
        }
    };
    bool loaded = false;
    for (const std::string& path : m_initPaths()) {
        if (!LoadFromFile(path))
            continue;
        traceLoaded("OrvexLog::OrvexLog LoadIni succeed from " + path);
        loaded = true;
        break;
    }
    if (!loaded && m_memoryText) {
        // Without a file, configuration text stored by command is the source.
        LoadFromIniFile(m_memoryText());
        traceLoaded("OrvexLog::OrvexLog LoadIni from memory");
    }
    m_bInitDone.store(true, std::memory_order_release);
}

void OrvexLogImpl::SetOutput(int slot, std::shared_ptr<LogOutput> output) {
    if (slot < 0 || slot >= kSlotCount)
        return;
    // A null output empties the slot. Replacing slot 4 leaves m_pFileOutput on the first file
    // output, which Shutdown still stops.
    m_pOutputs[slot] = std::move(output);
    RecomputeEnabled();
}

void OrvexLogImpl::Warn(const std::string& message) {
    // Dispatch tests no threshold, so these warnings go out even when the tag is set to errors
    // only.
    Dispatch(ORVEX_LEVEL_WARNING, kOrvexLogTagNames[ORVEX_LOG_FXModule], message.c_str());
}

bool OrvexLogImpl::SetLogLevel(const char* szTagName, uint32_t level, bool fromInit) {
    // The loader passes fromInit because m_bInitDone turns true only after its last entry. Other
    // callers have to wait, or the load could overwrite what they set.
    if (!InitDone() && !fromInit) {
        Warn("Init did not finish. Please wait for a while to call SetLogLevel again");
        return false;
    }
    if (szTagName == nullptr) {
        Warn("OrvexLogImpl::SetLogLevel szTagName is NULL");
        return false;
    }
    // Valid levels are 0 to 4. A -1 in the configuration arrives here as 4294967295 and is refused
    // too.
    if (level > ORVEX_LEVEL_ERROR) {
        Warn(std::string("OrvexLogImpl::SetLogLevel") + szTagName + " : log level " +
             std::to_string(level) + " is not valid");
    } else if (strcmp(szTagName, "ORVEX_LOG_ALL") == 0) {
        // Entries apply in order: this name followed by a single tag gives a general level with
        // one exception, while the reverse order wipes the exception out.
        for (uint32_t i = 0; i < ORVEX_LOG_TAG_COUNT; ++i)
            m_pLevels[i].store(static_cast<int32_t>(level), std::memory_order_relaxed);
        return true;
    } else {
        for (uint32_t i = 0; i < ORVEX_LOG_TAG_COUNT; ++i) {
            if (strcmp(szTagName, kOrvexLogTagNames[i]) == 0) {
                m_pLevels[i].store(static_cast<int32_t>(level), std::memory_order_relaxed);
                return true;
            }
        }
    }
    Warn(std::string("OrvexLogImpl::SetLogLevel can't find log tag ") + szTagName);
    return false;
}

bool OrvexLogImpl::SetLogOutput(const char* szOutputName, bool enable, bool fromInit) {
    if (!InitDone() && !fromInit) {
        Warn("Init did not finish. Please wait for a while to call SetLogOutput again");
        return false;
    }
    if (szOutputName == nullptr) {
        Warn("OrvexLogImpl::SetLogOutput szOutputName is NULL");
        return false;
    }
    bool accepted = false;
    for (int i = 0; i < kSlotCount && !accepted; ++i) {
        if (m_pOutputs[i])
            accepted = m_pOutputs[i]->Enable(szOutputName, enable);
    }
    if (!accepted) {
        Warn(std::string("OrvexLogImpl::SetLogOutput can't find log output ") + szOutputName);
        return false;
    }
    RecomputeEnabled();
    return true;
}

// Has to follow a change to a slot or to an output's flag, or the summaries go stale. Slot 0 alone
// gives any and android-only both true; slots 0 and 4, or slot 3 alone, give true and false; no
// output on gives false for both.
void OrvexLogImpl::RecomputeEnabled() {
    bool any = false;
    bool others = false;
    for (int i = 0; i < kSlotCount; ++i) {
        if (!m_pOutputs[i] || !m_pOutputs[i]->IsEnabled())
            continue;
        any = true;
        if (i != 0)
            others = true;
    }
    bool android = m_pOutputs[0] && m_pOutputs[0]->IsEnabled();
    m_bAnyOutputEnabled.store(any, std::memory_order_relaxed);
    m_bAndroidOnly.store(android && !others, std::memory_order_relaxed);
}

// No thread_local cache of the id or of the local time below: a library
// loaded with dlopen reaches thread-local storage through __tls_get_addr,
// which bionic has only from API level 29.
int OrvexLogImpl::ThreadId() {
    return static_cast<int>(syscall(SYS_gettid));
}

std::string OrvexLogImpl::Timestamp() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // The C library converts to local time under a process-wide lock and
    // slowly: the conversion is made once per second for the process and
    // kept, so threads that log at the same time copy it under a lock held
    // for the copy only.
    struct LocalSecond {
        ZelmMutex mutex;
        time_t second ZELM_GUARDED_BY(mutex) = -1;
        struct tm local ZELM_GUARDED_BY(mutex) {};
    };
    static LocalSecond* cache = new LocalSecond;  // outlives every static that logs
    struct tm tmv {};
    bool cached = false;
    {
        ZelmLock lock(cache->mutex);
        if (cache->second == ts.tv_sec) {
            tmv = cache->local;
            cached = true;
        }
    }
    if (!cached) {
        localtime_r(&ts.tv_sec, &tmv);
        ZelmLock lock(cache->mutex);
        cache->second = ts.tv_sec;
        cache->local = tmv;
    }
    char buf[32];
    snprintf(buf, sizeof(buf), "%02d-%02d %02d:%02d:%02d:%03d", tmv.tm_mon + 1, tmv.tm_mday,
             tmv.tm_hour, tmv.tm_min, tmv.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
    return buf;
}

void OrvexLogImpl::Dispatch(uint32_t level, const char* tag, const char* message) {
    // The time stamp and ids are taken when the first output that prints
    // them is met, not on the word of m_bAndroidOnly: an output switched on
    // while this line is on its way (its flag is set before the summary is
    // recomputed) still gets a line with every field.
    std::string timestamp;
    int pid = 0;
    int tid = 0;
    bool haveFields = false;
    for (int i = 0; i < kSlotCount; ++i) {
        const std::shared_ptr<LogOutput>& out = m_pOutputs[i];
        if (!out || !out->IsEnabled())
            continue;
        // Slot 0 comes first in the loop, so it is always given the empty stamp and zero ids; the
        // later slots share one set of values.
        if (i != 0 && !haveFields) {
            timestamp = Timestamp();
            pid = static_cast<int>(getpid());
            tid = ThreadId();
            haveFields = true;
        }
        out->Log(timestamp, pid, tid, level, tag, message);
    }
}

void OrvexLogImpl::DispatchAndroidOnly(uint32_t level, const char* tag, const char* message) {
    if (m_pOutputs[0] && m_pOutputs[0]->IsEnabled())
        m_pOutputs[0]->Log("", 0, 0, level, tag, message);
}

bool OrvexLogImpl::LoadFromFile(const std::string& path) {
    std::string content;
    ConfSources::ReadResult result = ConfSources::ReadFile(path, content);
    if (result == ConfSources::kReadCannotOpen)
        return false;
    if (result == ConfSources::kReadNotRegular || result == ConfSources::kReadTooLarge) {
        Warn("OrvexLogImpl::LoadFromFile " + path + " refused: " + ConfSources::Describe(result));
        return false;
    }
    // Content that cannot be read counts as empty text.
    size_t nul = content.find('\0');
    if (nul != std::string::npos)
        content.resize(nul);
    LoadFromIniFile(content);
    return true;
}

void OrvexLogImpl::LoadFromIniFile(const std::string& text) {
    enum class Section { kNone, kTag, kOutput } section = Section::kNone;
    size_t pos = 0;
    // The last line needs no newline: for "a\nb", 3 characters long, pos goes 0, 2, 4 and the loop
    // stops.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;

        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos)
            continue;
        // Trimming \r lets files with CRLF line ends match. If the line is a single \r, e is npos,
        // the length wraps to 0 and the empty test below drops it.
        size_t e = line.find_last_not_of(" \t\r\n");
        line = line.substr(b, e - b + 1);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;

        if (line.front() == '[' && line.back() == ']') {
            std::string name = line.substr(1, line.size() - 2);
            section = name == "OrvexLogTag"      ? Section::kTag
                      : name == "OrvexLogOutput" ? Section::kOutput
                                                 : Section::kNone;
            continue;
        }
        if (section == Section::kNone)
            continue;

        size_t eq = line.find('=');
        std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
        std::istringstream in(value);
        long long number = 0;
        // Extraction skips leading blanks and stops at the first character that cannot continue a
        // decimal number, so " 3 ; note" gives 3. A value that starts with a word gives no number
        // and is reported.
        if (!(in >> number)) {
            Warn("OrvexLogImpl::LoadFromIniFile invalid argument " + line);
            continue;
        }
        if (section == Section::kTag) {
            SetLogLevel(key.c_str(), static_cast<uint32_t>(number), true);
        } else {
            SetLogOutput(key.c_str(), number == 1, true);
        }
    }
}

}  // namespace OrvexFX
