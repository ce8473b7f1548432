// The process-wide logger: nine tags with a threshold each, five output slots.
//
// Call sites use the ZLOG* macros. A message below its tag's threshold costs
// one relaxed load and one comparison: nothing is formatted and the logger is
// not even touched. Errors always pass and come as two lines, the location
// ("Shared/CEffectsManager.cpp:173, ") and then the text.
#pragma once

#include <stdarg.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace OrvexFX {

enum OrvexLogTag : uint32_t {
    ORVEX_LOG_FXLibrary = 0,
    ORVEX_LOG_FXModule = 1,
    ORVEX_LOG_JNI = 2,
    ORVEX_LOG_OpenSLES = 3,
    ORVEX_LOG_MediaPlayerJni = 4,
    ORVEX_LOG_UnitTest = 5,
    ORVEX_LOG_Preset = 6,
    ORVEX_LOG_AlgFx = 7,
    ORVEX_LOG_DefaultLog = 8,
    ORVEX_LOG_TAG_COUNT = 9,
};

enum OrvexLogLevel : uint32_t {
    ORVEX_LEVEL_VERBOSE = 0,
    ORVEX_LEVEL_DEBUG = 1,
    ORVEX_LEVEL_INFO = 2,
    ORVEX_LEVEL_WARNING = 3,
    ORVEX_LEVEL_ERROR = 4,
};

// Tag names by index ("ORVEX_LOG_FXModule", ...).
extern const char* const kOrvexLogTagNames[ORVEX_LOG_TAG_COUNT];

class OrvexLogImpl;

class OrvexLog {
  public:
    // The process-wide instance, created on first use; its configuration load
    // runs on a thread of its own.
    static OrvexLog& Instance();

    virtual ~OrvexLog();
    virtual bool SetLogLevel(const char* szTagName, uint32_t level);
    virtual bool SetLogOutput(const char* szOutputName, bool enable);
    virtual void Log(uint32_t level, const char* tag, const char* fmt, ...)
        __attribute__((format(printf, 4, 5)));
    virtual void LogV(uint32_t level, const char* tag, const char* fmt, va_list args)
        __attribute__((format(printf, 4, 0)));

    // Log of a text that needs no formatting (written when the library was
    // compiled): the same line as Log("%s", text).
    void LogText(uint32_t level, const char* tag, const char* text);

    // Formats like Log but writes only to the Android output (slot 0), with an
    // empty timestamp and ids 0. For code that serves a queue worker.
    void LogAndroidOnly(uint32_t level, const char* tag, const char* fmt, ...)
        __attribute__((format(printf, 4, 5)));
    void LogAndroidOnlyV(uint32_t level, const char* tag, const char* fmt, va_list args)
        __attribute__((format(printf, 4, 0)));

    // LogAndroidOnly of the process-wide logger for code that may run while
    // that logger is being built or torn down (the queue workers it owns):
    // then, and before first use, the line goes straight to the Android log
    // instead of reaching for an instance that is not there.
    static void AndroidOnly(uint32_t level, const char* tag, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));

    bool IsInitDone() const;
    OrvexLogImpl& Impl() { return *m_pImpl; }

    // Thresholds by tag index. Static so that the call-site test needs no
    // instance; relaxed atomics because any thread may change them.
    static std::atomic<int32_t> m_nLevel[ORVEX_LOG_TAG_COUNT];

    static bool Passes(uint32_t tag, uint32_t level) {
        return level >= ORVEX_LEVEL_ERROR ||
               m_nLevel[tag].load(std::memory_order_relaxed) <= static_cast<int32_t>(level);
    }

  private:
    OrvexLog();
    std::shared_ptr<OrvexLogImpl> m_pImpl;
    // The instance once built, null again once its destructor has stopped
    // the logger's own threads.
    static std::atomic<OrvexLog*> s_pLive;
};

}  // namespace OrvexFX

#define ZLOG_TAG(tag, level, ...)                                                           \
    do {                                                                                    \
        if (::OrvexFX::OrvexLog::Passes((tag), (level)))                                    \
            ::OrvexFX::OrvexLog::Instance().Log((level), ::OrvexFX::kOrvexLogTagNames[tag], \
                                                __VA_ARGS__);                               \
    } while (0)

// The file an error's location line names: the source file, unless the
// file defines ZLOG_SOURCE_FILE (before any include) to name its class's
// main file instead.
#ifndef ZLOG_SOURCE_FILE
#define ZLOG_SOURCE_FILE __FILE__
#endif

#define ZLOG_TAG_ERROR(tag, ...)                                                                 \
    do {                                                                                         \
        ::OrvexFX::OrvexLog& zlog_ = ::OrvexFX::OrvexLog::Instance();                            \
        zlog_.Log(::OrvexFX::ORVEX_LEVEL_ERROR, ::OrvexFX::kOrvexLogTagNames[tag], "%s:%d, ",    \
                  ZLOG_SOURCE_FILE, __LINE__);                                                   \
        zlog_.Log(::OrvexFX::ORVEX_LEVEL_ERROR, ::OrvexFX::kOrvexLogTagNames[tag], __VA_ARGS__); \
    } while (0)

// Android log only, for code that serves a queue worker or the file writer
// (so that it never enqueues into the queue it serves).
#define ZLOGA_TAG(tag, level, ...)                                                       \
    do {                                                                                 \
        if (::OrvexFX::OrvexLog::Passes((tag), (level)))                                 \
            ::OrvexFX::OrvexLog::AndroidOnly((level), ::OrvexFX::kOrvexLogTagNames[tag], \
                                             __VA_ARGS__);                               \
    } while (0)
#define ZLOGA_V(...) \
    ZLOGA_TAG(::OrvexFX::ORVEX_LOG_FXModule, ::OrvexFX::ORVEX_LEVEL_VERBOSE, __VA_ARGS__)
#define ZLOGA_D(...) \
    ZLOGA_TAG(::OrvexFX::ORVEX_LOG_FXModule, ::OrvexFX::ORVEX_LEVEL_DEBUG, __VA_ARGS__)
#define ZLOGA_E(...)                                                                           \
    do {                                                                                       \
        const char* zlogTag_ = ::OrvexFX::kOrvexLogTagNames[::OrvexFX::ORVEX_LOG_FXModule];    \
        ::OrvexFX::OrvexLog::AndroidOnly(::OrvexFX::ORVEX_LEVEL_ERROR, zlogTag_, "%s:%d, ",    \
                                         __FILE__, __LINE__);                                  \
        ::OrvexFX::OrvexLog::AndroidOnly(::OrvexFX::ORVEX_LEVEL_ERROR, zlogTag_, __VA_ARGS__); \
    } while (0)
#define ZLOGA_ENTER() ZLOGA_V("Entering function %s", __PRETTY_FUNCTION__)

// The module tag, used by almost every component.
#define ZLOGV(...) \
    ZLOG_TAG(::OrvexFX::ORVEX_LOG_FXModule, ::OrvexFX::ORVEX_LEVEL_VERBOSE, __VA_ARGS__)
#define ZLOGD(...) \
    ZLOG_TAG(::OrvexFX::ORVEX_LOG_FXModule, ::OrvexFX::ORVEX_LEVEL_DEBUG, __VA_ARGS__)
#define ZLOGI(...) ZLOG_TAG(::OrvexFX::ORVEX_LOG_FXModule, ::OrvexFX::ORVEX_LEVEL_INFO, __VA_ARGS__)
#define ZLOGW(...) \
    ZLOG_TAG(::OrvexFX::ORVEX_LOG_FXModule, ::OrvexFX::ORVEX_LEVEL_WARNING, __VA_ARGS__)
#define ZLOGE(...) ZLOG_TAG_ERROR(::OrvexFX::ORVEX_LOG_FXModule, __VA_ARGS__)
// Entry trace of a public operation, with its full signature.
#define ZLOG_ENTER() ZLOGV("Entering function %s", __PRETTY_FUNCTION__)

// The preset tag, used by the preset set and preset file code.
#define ZPLOGV(...) \
    ZLOG_TAG(::OrvexFX::ORVEX_LOG_Preset, ::OrvexFX::ORVEX_LEVEL_VERBOSE, __VA_ARGS__)
#define ZPLOGD(...) ZLOG_TAG(::OrvexFX::ORVEX_LOG_Preset, ::OrvexFX::ORVEX_LEVEL_DEBUG, __VA_ARGS__)
#define ZPLOGI(...) ZLOG_TAG(::OrvexFX::ORVEX_LOG_Preset, ::OrvexFX::ORVEX_LEVEL_INFO, __VA_ARGS__)
#define ZPLOGW(...) \
    ZLOG_TAG(::OrvexFX::ORVEX_LOG_Preset, ::OrvexFX::ORVEX_LEVEL_WARNING, __VA_ARGS__)
#define ZPLOGE(...) ZLOG_TAG_ERROR(::OrvexFX::ORVEX_LOG_Preset, __VA_ARGS__)
#define ZPLOG_ENTER() ZPLOGV("Entering function %s", __PRETTY_FUNCTION__)
