// The support library's trace entry point (libzelmsys.so, linked).
#pragma once

#include <cstdint>

extern "C" int32_t ALGSYS_DoTrace(const char* file, int32_t line, uint32_t level,
                                  const char* category, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
