/*
 * Turns log calls into finished text and hands it to one shared implementation object, which also
 * receives the level and output settings. Formatting happens in a 1024-byte buffer on the caller's
 * stack, so longer text is cut to 1023 characters. The threshold table is static, so call sites
 * test it without building the logger. A separate live pointer, set at the end of construction and
 * cleared after shutdown, lets the static Android path work without the instance.
 */
#include "Log/OrvexLog.h"

#include <stdio.h>
#include <string.h>

#include "Log/OrvexLogImpl.h"
#include "Shared/Utils/ConfSources.h"
#include "Shared/Utils/LoadedFiles.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

const char* const kOrvexLogTagNames[ORVEX_LOG_TAG_COUNT] = {
    "ORVEX_LOG_FXLibrary", "ORVEX_LOG_FXModule",       "ORVEX_LOG_JNI",
    "ORVEX_LOG_OpenSLES",  "ORVEX_LOG_MediaPlayerJni", "ORVEX_LOG_UnitTest",
    "ORVEX_LOG_Preset",    "ORVEX_LOG_AlgFx",          "ORVEX_LOG_DefaultLog",
};

// Each tag starts at 2 (INFO): a DEBUG message fails Passes because 2 <= 1 is false, while INFO
// and above go through.
std::atomic<int32_t> OrvexLog::m_nLevel[ORVEX_LOG_TAG_COUNT] = {{2}, {2}, {2}, {2}, {2},
                                                                {2}, {2}, {2}, {2}};

std::atomic<OrvexLog*> OrvexLog::s_pLive{nullptr};

// Code that runs during construction must not call this: re-entering the initialization of a local
// static is undefined behavior. AndroidOnly reads s_pLive instead.
OrvexLog& OrvexLog::Instance() {
    static OrvexLog instance;
    return instance;
}

// The registry of loaded files is made before the outputs, which consult
// it, so that it outlives them. The configuration files are named by the
// loading thread: the library's load does not wait for that.
OrvexLog::OrvexLog()
    : m_pImpl((LoadedFiles::Prepare(),
               std::make_shared<OrvexLogImpl>(
                   m_nLevel, true,
                   [] {
                       return std::vector<std::string>{
                           zplatform::ResolveDevicePath(ConfSources::kVendorPath),
                           zplatform::ResolveDevicePath(ConfSources::kSystemPath)};
                   },
                   &ConfSources::GetMemoryText))) {
    // Stored last, with release, so a thread that loads the pointer with acquire also sees m_pImpl
    // fully set.
    s_pLive.store(this, std::memory_order_release);
}

OrvexLog::~OrvexLog() {
    // The logger's own threads end while the whole logger still stands.
    m_pImpl->Shutdown();
    s_pLive.store(nullptr, std::memory_order_release);
}

bool OrvexLog::SetLogLevel(const char* szTagName, uint32_t level) {
    return m_pImpl->SetLogLevel(szTagName, level, false);
}

bool OrvexLog::SetLogOutput(const char* szOutputName, bool enable) {
    return m_pImpl->SetLogOutput(szOutputName, enable, false);
}

void OrvexLog::Log(uint32_t level, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogV(level, tag, fmt, args);
    va_end(args);
}

void OrvexLog::LogV(uint32_t level, const char* tag, const char* fmt, va_list args) {
    // Tested before formatting, so a line that no output would take costs no vsnprintf.
    if (level > ORVEX_LEVEL_ERROR || !m_pImpl->AnyOutputEnabled())
        return;
    char buf[1024];
    vsnprintf(buf, sizeof(buf), fmt, args);
    m_pImpl->Dispatch(level, tag, buf);
}

void OrvexLog::LogText(uint32_t level, const char* tag, const char* text) {
    if (level > ORVEX_LEVEL_ERROR || !m_pImpl->AnyOutputEnabled())
        return;
    char buf[1024];
    // Reads at most 1024 bytes. A result of 1023 still fits with its terminator and is passed on
    // uncopied; 1024 means no terminator was found, so the text is cut.
    const size_t length = strnlen(text, sizeof(buf));
    if (length < sizeof(buf)) {
        m_pImpl->Dispatch(level, tag, text);
        return;
    }
    memcpy(buf, text, sizeof(buf) - 1);  // cut as Log cuts
    buf[sizeof(buf) - 1] = '\0';
    m_pImpl->Dispatch(level, tag, buf);
}

void OrvexLog::LogAndroidOnly(uint32_t level, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogAndroidOnlyV(level, tag, fmt, args);
    va_end(args);
}

void OrvexLog::LogAndroidOnlyV(uint32_t level, const char* tag, const char* fmt, va_list args) {
    if (level > ORVEX_LEVEL_ERROR || !m_pImpl->AnyOutputEnabled())
        return;
    char buf[1024];
    vsnprintf(buf, sizeof(buf), fmt, args);
    m_pImpl->DispatchAndroidOnly(level, tag, buf);
}

void OrvexLog::AndroidOnly(uint32_t level, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    if (OrvexLog* live = s_pLive.load(std::memory_order_acquire)) {
        live->LogAndroidOnlyV(level, tag, fmt, args);
    } else if (level <= ORVEX_LEVEL_ERROR) {
        // No instance to ask, so enabled flags are not consulted; the temporary output ignores the
        // empty timestamp and zero ids.
        char buf[1024];
        vsnprintf(buf, sizeof(buf), fmt, args);
        AndroidLogOutput().Log("", 0, 0, level, tag, buf);
    }
    va_end(args);
}

bool OrvexLog::IsInitDone() const {
    return m_pImpl->InitDone();
}

}  // namespace OrvexFX
