#include "Log/AlgFXCallRecorder.h"

#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include "Log/OrvexLog.h"
#include "Log/OrvexLogImpl.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

AlgFXCallRecorder& AlgFXCallRecorder::Instance() {
    // The logger first, so that it outlives the recorder's worker, which
    // logs through it.
    OrvexLog::Instance();
    static AlgFXCallRecorder s_instance;
    return s_instance;
}

AlgFXCallRecorder::AlgFXCallRecorder() = default;

std::shared_ptr<FileLogOutput> AlgFXCallRecorder::FileOutput() const {
    ZelmLock lock(m_mutex);
    if (!m_pFileOutput)
        m_pFileOutput = std::make_shared<FileLogOutput>();
    return m_pFileOutput;
}

void AlgFXCallRecorder::Configure(const CIniFile& confFile) {
    int32_t value = 0;
    if (confFile.LoadIntVal("AlgFXRecording", "recording", value))
        SetEnabled(value == 1);
    if (!IsEnabled())
        return;
    std::string name = "FILE_LOG://" + GetLogFilePath(GetPlatformLevel());
    FileOutput()->Enable(name.c_str(), true);
}

std::string AlgFXCallRecorder::GetLogFilePath(int32_t platformLevel) {
    return platformLevel < 24 ? "/data/misc/media/algfx.log" : "/data/misc/audioserver/algfx.log";
}

void AlgFXCallRecorder::SetOutput(std::shared_ptr<LogOutput> output) {
    ZelmLock lock(m_mutex);
    m_pOutput = std::move(output);
}

std::shared_ptr<LogOutput> AlgFXCallRecorder::GetOutput() const {
    {
        ZelmLock lock(m_mutex);
        if (m_pOutput)
            return m_pOutput;
    }
    return FileOutput();
}

void AlgFXCallRecorder::Record(const char* fmt, ...) {
    if (!IsEnabled() || fmt == nullptr)
        return;
    // The local shared_ptr keeps this output alive if SetOutput replaces it meanwhile, and the
    // write itself runs without the mutex.
    std::shared_ptr<LogOutput> output = GetOutput();
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    output->Log(OrvexLogImpl::Timestamp(), static_cast<int>(getpid()), OrvexLogImpl::ThreadId(),
                ORVEX_LEVEL_DEBUG, kOrvexLogTagNames[ORVEX_LOG_FXModule], text);
}

}  // namespace OrvexFX
