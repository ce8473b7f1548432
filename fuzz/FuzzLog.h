// A logger as the fuzz targets keep it: the standard streams' outputs keep
// their names (an input may switch them on) but write to /dev/null, so the
// fuzzer's own output holds only its findings; and a reset that puts the
// logger back where it started after each input.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Log/LogOutput.h"
#include "Log/OrvexLog.h"
#include "Log/OrvexLogImpl.h"

namespace zelmfuzz {

// Whether an input may reach the file output (its names start with
// "FILE_LOG"), and whether it holds "..", which would let a log file path
// lead out of the temporary folder (targets skip such inputs: the path is
// the configuration's, or the tuner's, to choose).
inline bool NamesFileOutput(const uint8_t* data, size_t size) {
    return memmem(data, size, "FILE_LOG", 8) != nullptr;
}
inline bool LeavesTempFolder(const uint8_t* data, size_t size) {
    return memmem(data, size, "..", 2) != nullptr;
}

inline void QuietStandardStreams(OrvexFX::OrvexLogImpl& logger) {
    static FILE* const sink = fopen("/dev/null", "w");
    if (sink == nullptr) {
        perror("/dev/null");
        abort();
    }
    // The slots the logger gives the two streams.
    logger.SetOutput(2, std::make_shared<OrvexFX::StreamLogOutput>("STDOUT_LOG", sink));
    logger.SetOutput(3, std::make_shared<OrvexFX::StreamLogOutput>("STDERR_LOG", sink));
}

// The same for the process-wide logger, once its configuration load (on a
// thread of its own) is done.
inline void QuietProcessLogger() {
    OrvexFX::OrvexLog& log = OrvexFX::OrvexLog::Instance();
    while (!log.IsInitDone())
        usleep(1000);
    QuietStandardStreams(log.Impl());
}

// Every level at 2, the Android log on and the other outputs off. With
// fileOutput (the input may have named the file output, whose names start
// with "FILE_LOG") the file output's file is closed too, and the call
// returns once the worker has handled that: the file may then be removed.
inline void ResetLogger(OrvexFX::OrvexLogImpl& logger, bool fileOutput) {
    logger.SetLogLevel("ORVEX_LOG_ALL", 2, true);
    logger.SetLogOutput("ANDROID_LOG", true, true);
    for (const char* name : {"STDOUT_LOG", "STDERR_LOG"})
        logger.SetLogOutput(name, false, true);
    if (fileOutput) {
        logger.SetLogOutput("FILE_LOG", false, true);
        logger.GetFileOutput().Drain();
    }
}

}  // namespace zelmfuzz
