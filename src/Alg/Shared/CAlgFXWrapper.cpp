/*
 * Opens an engine library at run time and forwards calls to the functions found in it. LoadLibrary
 * fills a table of function pointers and FreeLibrary empties it; between the two, each call
 * operation checks the table, passes its arguments on and turns the engine's integer result into a
 * bool. Text for the logs is built by the static helpers, mostly only when a log wants it. One
 * process-wide flag, shared by all wrappers, blocks the uninitialise calls once the library is
 * about to go.
 */
#include "Alg/Shared/CAlgFXWrapper.h"

#include <dlfcn.h>
#include <stdio.h>

#include <atomic>
#include <cstring>

#include "Log/AlgFXCallRecorder.h"
#include "Log/OrvexLog.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {
namespace {

// Name tables of the text forms; constant-initialised, so ready before any
// library is loaded and only read afterwards.
constexpr const char* kInitTypeNames[] = {"FullInit", "FullInitNoAlloc", "UpdateFormat",
                                          "ResetStates"};
constexpr const char* kSmoothingTypeNames[] = {"Default", "FadeWithMute", "CrossFade",
                                               "FadeWithBypass", "Interpolate"};
constexpr const char* kSystemVolumeTypeNames[] = {"Default", "InternalSpeaker"};
constexpr const char* kFormatTypeNames[] = {"flt", "pcm"};
constexpr const char* kUnknown = "unknown";

// The value is the index, so the order of the names in a table matters. The size is deduced from
// the table: for the two format names, 1 gives "pcm" and 2 gives "unknown".
template <size_t N>
const char* NameOf(const char* const (&table)[N], uint32_t value) {
    return value < N ? table[value] : kUnknown;
}

// Asked before a description is built, so that the string work is skipped when nobody reads it.
bool DebugOn() {
    return OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG);
}

// Writes one description line to the debug log and the engine call log.
void Describe(const char* fmt, const void* self, const char* text) {
    // `fmt` must take one pointer and then one string, in that order, because both logs receive
    // the same arguments.
    ZLOGD(fmt, self, text);
    AlgFXCallRecorder::Instance().Record(fmt, self, text);
}

}  // namespace

// A failed load is not reported from here; IsLoaded() tells. An empty name leaves the wrapper
// closed until LoadLibrary is called.
CAlgFXWrapper::CAlgFXWrapper(const std::string& libraryName) {
    ZLOGD("CAlgFXWrapper::CAlgFXWrapper %s", libraryName.c_str());
    ClearEntryPoints();
    if (!libraryName.empty())
        LoadLibrary(libraryName);
}

CAlgFXWrapper::~CAlgFXWrapper() {
    ZLOG_ENTER();
    FreeLibrary();
}

void CAlgFXWrapper::ClearEntryPoints() {
// The entry-point list in the header drives the member declarations, this reset and the lookup, so
// a new entry needs adding only there.
#define ZELM_CLEAR_ENTRY_POINT(name, type) m_pfn##name = nullptr;
    ZELM_ALGFX_ENTRY_POINTS(ZELM_CLEAR_ENTRY_POINT)
#undef ZELM_CLEAR_ENTRY_POINT
}

namespace {
// Nothing sets this back to false, so the switch is one-way for the process.
std::atomic<bool> g_bKeepEngineInstances{false};
}  // namespace

void CAlgFXWrapper::KeepEngineInstances() noexcept {
    // Pairs with the acquire loads in ALGFX_Uninitialize and ALGMETERS_Uninitialize.
    g_bKeepEngineInstances.store(true, std::memory_order_release);
}

bool CAlgFXWrapper::LoadLibrary(const std::string& libraryName) {
    ZLOGD("CAlgFXWrapper::LoadLibrary %s", libraryName.c_str());
    // The old library goes first, so after a failed load the wrapper is empty and does not fall
    // back to the previous one.
    FreeLibrary();
    // RTLD_NOW resolves the library's undefined symbols while opening, so a missing dependency
    // fails here and not at some later call.
    m_hLibrary = dlopen(libraryName.c_str(), RTLD_NOW);
    if (m_hLibrary == nullptr) {
        // dlerror() clears its message when read and may return null, so it is called once and the
        // result kept.
        const char* error = dlerror();
        ZLOGE("dlopen fail on %s", error != nullptr ? error : libraryName.c_str());
        return false;
    }
    m_strLibraryName = libraryName;
    // A missing entry point is not an error: its call operation refuses.
#define ZELM_LOOKUP_ENTRY_POINT(name, type)                                              \
    m_pfn##name = reinterpret_cast<type>(dlsym(m_hLibrary, #name));                      \
    ZLOGD("CAlgFXWrapper::CAlgFXWrapper %s m_pfn" #name " %s", m_strLibraryName.c_str(), \
          BoolToString(m_pfn##name != nullptr));
    // For ALGFX_Process, say, this looks up the symbol "ALGFX_Process" and stores it in
    // m_pfnALGFX_Process, or null if the library lacks it.
    ZELM_ALGFX_ENTRY_POINTS(ZELM_LOOKUP_ENTRY_POINT)
#undef ZELM_LOOKUP_ENTRY_POINT
    return true;
}

// Can be called repeatedly. Instances have to be uninitialised before this, because afterwards
// ALGFX_Uninitialize refuses.
void CAlgFXWrapper::FreeLibrary() {
    ZLOG_ENTER();
    if (m_hLibrary != nullptr)
        dlclose(m_hLibrary);
    m_hLibrary = nullptr;
    // The pointers lead into the library that was just closed; cleared, they make the call
    // operations refuse.
    ClearEntryPoints();
    m_strLibraryName.clear();
}

bool CAlgFXWrapper::ALGFX_Initialize(HALGFX* phAlg, uint32_t initType, const char* effectName,
                                     const ALGFX_AUDIO_FORMAT* pFormatIn,
                                     const ALGFX_AUDIO_FORMAT* pFormatOut, HALGMETERS hMeters) {
    if (m_hLibrary == nullptr || m_pfnALGFX_Initialize == nullptr || phAlg == nullptr)
        return false;
    // The engine reports success as nonzero.
    bool ok = m_pfnALGFX_Initialize(phAlg, initType, effectName, pFormatIn, pFormatOut, hMeters, 0,
                                    0, 0, 0, 0) != 0;
    AlgFXCallRecorder& recorder = AlgFXCallRecorder::Instance();
    if (ok) {
        // On success the description is built only if one of the logs will take it; a failure is
        // always described, as an error.
        if (DebugOn() || recorder.IsEnabled()) {
            std::string text = InitDescription(initType, effectName, pFormatIn, pFormatOut);
            Describe("this %p %s successfully", this, text.c_str());
        }
    } else {
        std::string text = InitDescription(initType, effectName, pFormatIn, pFormatOut);
        ZLOGE("this %p %s failed", static_cast<void*>(this), text.c_str());
        recorder.Record("this %p %s failed", static_cast<void*>(this), text.c_str());
    }
    return ok;
}

// Also returns false when instances are being kept, so false does not always mean that the engine
// failed.
bool CAlgFXWrapper::ALGFX_Uninitialize(HALGFX hAlg) {
    if (m_hLibrary == nullptr || m_pfnALGFX_Uninitialize == nullptr ||
        g_bKeepEngineInstances.load(std::memory_order_acquire))
        return false;
    ZLOGD("ALGFX_Uninitialize this %p", static_cast<void*>(this));
    AlgFXCallRecorder::Instance().Record("ALGFX_Uninitialize this %p", static_cast<void*>(this));
    return m_pfnALGFX_Uninitialize(hAlg) != 0;
}

bool CAlgFXWrapper::ALGFX_Dump(HALGFX hAlg, uint32_t reserved) {
    if (m_hLibrary == nullptr || m_pfnALGFX_Dump == nullptr)
        return false;
    return m_pfnALGFX_Dump(hAlg, reserved) != 0;
}

bool CAlgFXWrapper::ALGFX_SetParametersArray(HALGFX hAlg, const uint32_t* pIds,
                                             const double* pValues, uint32_t count) {
    if (m_hLibrary == nullptr || m_pfnALGFX_SetParametersArray == nullptr)
        return false;
    // Null arrays are accepted with a count of 0, and the call still goes to the engine.
    if (count != 0 && (pIds == nullptr || pValues == nullptr))
        return false;
    AlgFXCallRecorder& recorder = AlgFXCallRecorder::Instance();
    if (DebugOn() || recorder.IsEnabled()) {
        ZLOGD("ALGFX_SetParametersArray this %p", static_cast<void*>(this));
        recorder.Record("ALGFX_SetParametersArray this %p", static_cast<void*>(this));
        // The values are logged in several lines of limited length, before the engine sees them,
        // so they appear whatever it answers.
        for (const std::string& line : ParameterLines(pIds, pValues, count)) {
            ZLOGD("%s", line.c_str());
            recorder.Record("%s", line.c_str());
        }
    }
    return m_pfnALGFX_SetParametersArray(hAlg, pIds, pValues, count) != 0;
}

bool CAlgFXWrapper::ALGFX_SetCommand(HALGFX hAlg, uint32_t cmdId, const void* pRecord,
                                     uint32_t size) {
    if (m_hLibrary == nullptr || m_pfnALGFX_SetCommand == nullptr)
        return false;
    // Quiet ids skip only the description; they are forwarded like any other command.
    if (!IsQuietCommand(cmdId) && (DebugOn() || AlgFXCallRecorder::Instance().IsEnabled())) {
        std::string text = CommandText(cmdId, pRecord, size);
        Describe("ALGFX_SetCommand this %p %s", this, text.c_str());
    }
    return m_pfnALGFX_SetCommand(hAlg, cmdId, pRecord, size) != 0;
}

HALGMETERS CAlgFXWrapper::ALGMETERS_Initialize(uint32_t a, uint32_t b, uint32_t c) {
    if (m_hLibrary == nullptr || m_pfnALGMETERS_Initialize == nullptr)
        return 0;
    return m_pfnALGMETERS_Initialize(a, b, c);
}

// The meter operations: checked pass-through, nothing else (they run while
// audio runs).
#define ZELM_METER_CALL(name, ...)                       \
    if (m_hLibrary == nullptr || m_pfn##name == nullptr) \
        return false;                                    \
    return m_pfn##name(__VA_ARGS__) != 0

bool CAlgFXWrapper::ALGMETERS_Uninitialize(HALGMETERS hMeters) {
    if (g_bKeepEngineInstances.load(std::memory_order_acquire))
        return false;
    // The macro holds the closing return, so it has to be the last statement, and checks such as
    // the one above must come before it.
    ZELM_METER_CALL(ALGMETERS_Uninitialize, hMeters);
}
bool CAlgFXWrapper::ALGMETERS_Float_GetAndSet(HALGMETERS hMeters, uint32_t id, float value,
                                              float* pOld) {
    ZELM_METER_CALL(ALGMETERS_Float_GetAndSet, hMeters, id, value, pOld);
}
bool CAlgFXWrapper::ALGMETERS_Float_GetAndReset(HALGMETERS hMeters, uint32_t id, float* pOld) {
    ZELM_METER_CALL(ALGMETERS_Float_GetAndReset, hMeters, id, pOld);
}
bool CAlgFXWrapper::ALGMETERS_Float_Get(HALGMETERS hMeters, uint32_t id, float* pValue) {
    ZELM_METER_CALL(ALGMETERS_Float_Get, hMeters, id, pValue);
}
bool CAlgFXWrapper::ALGMETERS_Float_Set(HALGMETERS hMeters, uint32_t id, float value) {
    ZELM_METER_CALL(ALGMETERS_Float_Set, hMeters, id, value);
}
bool CAlgFXWrapper::ALGMETERS_Int_GetAndSet(HALGMETERS hMeters, uint32_t id, int32_t value,
                                            int32_t* pOld) {
    ZELM_METER_CALL(ALGMETERS_Int_GetAndSet, hMeters, id, value, pOld);
}
bool CAlgFXWrapper::ALGMETERS_Int_GetAndReset(HALGMETERS hMeters, uint32_t id, int32_t* pOld) {
    ZELM_METER_CALL(ALGMETERS_Int_GetAndReset, hMeters, id, pOld);
}
bool CAlgFXWrapper::ALGMETERS_Int_Get(HALGMETERS hMeters, uint32_t id, int32_t* pValue) {
    ZELM_METER_CALL(ALGMETERS_Int_Get, hMeters, id, pValue);
}
bool CAlgFXWrapper::ALGMETERS_Int_Set(HALGMETERS hMeters, uint32_t id, int32_t value) {
    ZELM_METER_CALL(ALGMETERS_Int_Set, hMeters, id, value);
}
bool CAlgFXWrapper::ALGSYS_TraceSet(uint32_t level, const char* tagName) {
    ZELM_METER_CALL(ALGSYS_TraceSet, level, tagName);
}
bool CAlgFXWrapper::ALGSYS_TraceSetOutput(const char* outputName, bool enable) {
    // The engine takes an integer switch, so the bool is passed as 1 or 0.
    ZELM_METER_CALL(ALGSYS_TraceSetOutput, outputName, enable ? 1 : 0);
}
#undef ZELM_METER_CALL

const char* CAlgFXWrapper::InitTypeName(uint32_t initType) {
    return NameOf(kInitTypeNames, initType);
}
const char* CAlgFXWrapper::SmoothingTypeName(uint32_t type) {
    return NameOf(kSmoothingTypeNames, type);
}
const char* CAlgFXWrapper::SystemVolumeTypeName(uint32_t type) {
    return NameOf(kSystemVolumeTypeNames, type);
}

std::string CAlgFXWrapper::FormatText(const ALGFX_AUDIO_FORMAT& f) {
    // The labels, six numbers of up to ten digits and the longest type name come to under 120
    // characters, so nothing is cut.
    char text[256];
    snprintf(text, sizeof(text),
             "version:%u;type:%s;ch:%u;sr:%u;bps:%u;sample size:%u;increment:%u", f.m_nVersion,
             NameOf(kFormatTypeNames, f.m_nType), f.m_nChannels, f.m_nSampleRate,
             f.m_nBitsPerSample, f.m_nSampleSize, f.m_nIncrement);
    return text;
}

// A null format is left out together with its label, and a null effect name is shown as empty,
// since appending a null pointer to a string is undefined.
std::string CAlgFXWrapper::InitDescription(uint32_t initType, const char* effectName,
                                           const ALGFX_AUDIO_FORMAT* pFormatIn,
                                           const ALGFX_AUDIO_FORMAT* pFormatOut) {
    std::string text = "ALGFX_Initialize InitType:";
    text += InitTypeName(initType);
    text += " Effect:";
    text += effectName != nullptr ? effectName : "";
    text += " ";
    if (pFormatIn != nullptr)
        text += "FormatIn:" + FormatText(*pFormatIn) + " ";
    if (pFormatOut != nullptr)
        text += "FormatOut:" + FormatText(*pFormatOut);
    return text;
}

std::string CAlgFXWrapper::CommandText(uint32_t cmdId, const void* pRecord, uint32_t size) {
    char text[160];
    // The size test accepts longer records and reads only their leading structure. It is copied
    // out with memcpy because `pRecord` is untyped and need not be aligned for the structure.
    if (cmdId == eAlgCmd_GlobalEnable && pRecord != nullptr && size >= sizeof(AlgGlobalEnableCmd)) {
        AlgGlobalEnableCmd cmd;
        memcpy(&cmd, pRecord, sizeof(cmd));
        snprintf(text, sizeof(text), "AlgGlobalEnableCmd:%s", BoolToString(cmd.m_nEnable != 0));
    } else if (cmdId == eAlgCmd_Smoothing && pRecord != nullptr &&
               size >= sizeof(AlgSmoothingCmd)) {
        AlgSmoothingCmd cmd;
        memcpy(&cmd, pRecord, sizeof(cmd));
        // Type 2, for example, is shown as CrossFade, and a type of 5 or more as unknown.
        snprintf(text, sizeof(text), "AlgSmoothingCmd:type:%s;begin:%s;MS:%u",
                 SmoothingTypeName(cmd.m_nType), BoolToString(cmd.m_nBegin != 0), cmd.m_nMS);
    } else if (cmdId == eAlgCmd_SystemVolumeChanged && pRecord != nullptr &&
               size >= sizeof(AlgSystemVolumeChangedCmd)) {
        AlgSystemVolumeChangedCmd cmd;
        memcpy(&cmd, pRecord, sizeof(cmd));
        // An empty gain array has no first gain to show.
        double gain = (cmd.m_pVolumeDB != nullptr && cmd.m_nCount > 0) ? cmd.m_pVolumeDB[0] : 0.0;
        snprintf(text, sizeof(text),
                 "AlgSystemVolumeChangedCmd:type:%s;VolumeDB:%.2f;Count:%u;NoFadeIn:%s",
                 SystemVolumeTypeName(cmd.m_nType), gain, cmd.m_nCount,
                 BoolToString(cmd.m_nNoFadeIn != 0));
    } else {
        snprintf(text, sizeof(text), "AlgCmdId:%u", cmdId);
    }
    return text;
}

// Packs "id:value;" pairs into lines without splitting a pair. Id 7 with value 0.5 gives
// "7:0.50;", 7 characters, so 132 such pairs fill a line of exactly 924 and the next one starts a
// new line.
std::vector<std::string> CAlgFXWrapper::ParameterLines(const uint32_t* pIds, const double* pValues,
                                                       uint32_t count) {
    std::vector<std::string> lines;
    if (pIds == nullptr || pValues == nullptr)
        return lines;
    std::string line;
    char pair[400];  // the widest double in fixed notation has 309 integer digits
    for (uint32_t i = 0; i < count; ++i) {
        int n = snprintf(pair, sizeof(pair), "%u:%.2f;", pIds[i], pValues[i]);
        if (n < 0)
            continue;
        // snprintf returns the length it wanted, not what it wrote; the bound keeps append inside
        // `pair`.
        size_t len =
            static_cast<size_t>(n) < sizeof(pair) ? static_cast<size_t>(n) : sizeof(pair) - 1;
        // The test for an empty line keeps a blank one from being stored.
        if (!line.empty() && line.size() + len > kMaxParameterLineLength) {
            lines.push_back(line);
            line.clear();
        }
        line.append(pair, len);
    }
    // Stores the last, partly filled line; a count of 0 gives no lines at all.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

}  // namespace OrvexFX
