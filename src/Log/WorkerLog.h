// Logging for code that runs on a worker thread (recording writer, client
// pipe): Android output only, so that a worker that serves the file output
// never writes into itself. Debug lines cost one comparison when filtered.
#pragma once

#include "Log/OrvexLog.h"

#define ZWLOG(level, ...)                                                             \
    do {                                                                              \
        if (::OrvexFX::OrvexLog::Passes(::OrvexFX::ORVEX_LOG_FXModule, (level)))      \
            ::OrvexFX::OrvexLog::Instance().LogAndroidOnly(                           \
                (level), ::OrvexFX::kOrvexLogTagNames[::OrvexFX::ORVEX_LOG_FXModule], \
                __VA_ARGS__);                                                         \
    } while (0)

#define ZWLOGD(...) ZWLOG(::OrvexFX::ORVEX_LEVEL_DEBUG, __VA_ARGS__)

#define ZWLOGE(...)                                                                       \
    do {                                                                                  \
        ::OrvexFX::OrvexLog& zwlog_ = ::OrvexFX::OrvexLog::Instance();                    \
        const char* zwtag_ = ::OrvexFX::kOrvexLogTagNames[::OrvexFX::ORVEX_LOG_FXModule]; \
        zwlog_.LogAndroidOnly(::OrvexFX::ORVEX_LEVEL_ERROR, zwtag_, "%s:%d, ", __FILE__,  \
                              __LINE__);                                                  \
        zwlog_.LogAndroidOnly(::OrvexFX::ORVEX_LEVEL_ERROR, zwtag_, __VA_ARGS__);         \
    } while (0)
