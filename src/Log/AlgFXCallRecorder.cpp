#include "Log/AlgFXCallRecorder.h"

#include <stdarg.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Log/OrvexLog.h"
#include "Log/OrvexLogImpl.h"

namespace OrvexFX {

AlgFXCallRecorder& AlgFXCallRecorder::Instance() {
    static AlgFXCallRecorder s_instance;
    return s_instance;
}

void AlgFXCallRecorder::SetOutput(std::shared_ptr<LogOutput> output) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pOutput = std::move(output);
}

std::shared_ptr<LogOutput> AlgFXCallRecorder::GetOutput() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pOutput;
}

void AlgFXCallRecorder::Record(const char* fmt, ...) {
    if (!IsEnabled() || fmt == nullptr)
        return;
    std::shared_ptr<LogOutput> output = GetOutput();
    if (!output)
        return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    output->Log(OrvexLogImpl::Timestamp(), static_cast<int>(getpid()),
                static_cast<int>(syscall(SYS_gettid)), ORVEX_LEVEL_DEBUG,
                kOrvexLogTagNames[ORVEX_LOG_FXModule], text);
}

}  // namespace OrvexFX
