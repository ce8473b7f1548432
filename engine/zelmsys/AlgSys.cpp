// Stand-in for the engine's support library: its one trace entry point
// writes to the Android log under the engine's own tag.
#include <android/log.h>
#include <stdarg.h>
#include <stdio.h>

#include <cstdint>

#include "AlgSysTrace.h"

extern "C" __attribute__((visibility("default"))) int32_t ALGSYS_DoTrace(
    const char* file, int32_t line, uint32_t level, const char* category, const char* fmt, ...) {
    if (fmt == nullptr)
        return 0;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    int prio = level >= 3 ? ANDROID_LOG_WARN : ANDROID_LOG_VERBOSE;
    __android_log_print(prio, category != nullptr ? category : "ALGSYS", "%s:%d %s",
                        file != nullptr ? file : "", static_cast<int>(line), text);
    return 1;
}
