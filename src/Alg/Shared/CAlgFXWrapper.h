// One opened engine library: its entry-point table and a checked call
// operation per entry point that is used. Shared by every engine instance
// made from the same library.
//
// Every call operation refuses (false, or 0) without calling when no library
// is open or the entry point is missing. Four of them describe the call in the
// debug log and the engine call log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AlgFxApi.h"

namespace OrvexFX {

// Entry points in the order they are declared and looked up: (name, type).
#define ZELM_ALGFX_ENTRY_POINTS(X)                                  \
    X(ALGFX_Initialize, PFN_ALGFX_Initialize)                       \
    X(ALGFX_Uninitialize, PFN_ALGFX_Uninitialize)                   \
    X(ALGFX_GetFXInfo, PFN_ALGFX_Unused)                            \
    X(ALGFX_GetAPIInfo, PFN_ALGFX_Unused)                           \
    X(ALGFX_Dump, PFN_ALGFX_Dump)                                   \
    X(ALGFX_SetParameter, PFN_ALGFX_Unused)                         \
    X(ALGFX_GetParameter, PFN_ALGFX_Unused)                         \
    X(ALGFX_GetParameterDefault, PFN_ALGFX_Unused)                  \
    X(ALGFX_SetParametersArray, PFN_ALGFX_SetParametersArray)       \
    X(ALGFX_GetParametersArray, PFN_ALGFX_Unused)                   \
    X(ALGFX_SetCommand, PFN_ALGFX_SetCommand)                       \
    X(ALGFX_VendorSpecific, PFN_ALGFX_Unused)                       \
    X(ALGFX_Coeficients_GetMaxSizes, PFN_ALGFX_Unused)              \
    X(ALGFX_Coeficients_SetParameter, PFN_ALGFX_Unused)             \
    X(ALGFX_Coeficients_SetParametersArray, PFN_ALGFX_Unused)       \
    X(ALGFX_Coeficients_SetCommand, PFN_ALGFX_Unused)               \
    X(ALGFX_Coeficients_GetAllIDs, PFN_ALGFX_Unused)                \
    X(ALGFX_Coeficients_GetBuffer, PFN_ALGFX_Unused)                \
    X(ALGFX_Process, PFN_ALGFX_Process)                             \
    X(ALGSYS_TraceSet, PFN_ALGSYS_TraceSet)                         \
    X(ALGSYS_TraceSetOutput, PFN_ALGSYS_TraceSetOutput)             \
    X(ALGMETERS_Initialize, PFN_ALGMETERS_Initialize)               \
    X(ALGMETERS_GetSize, PFN_ALGFX_Unused)                          \
    X(ALGMETERS_Uninitialize, PFN_ALGMETERS_Uninitialize)           \
    X(ALGMETERS_Float_GetBuffer, PFN_ALGFX_Unused)                  \
    X(ALGMETERS_Float_GetAndSet, PFN_ALGMETERS_Float_GetAndSet)     \
    X(ALGMETERS_Float_GetAndReset, PFN_ALGMETERS_Float_GetAndReset) \
    X(ALGMETERS_Float_Get, PFN_ALGMETERS_Float_Get)                 \
    X(ALGMETERS_Float_Set, PFN_ALGMETERS_Float_Set)                 \
    X(ALGMETERS_Int_GetAndSet, PFN_ALGMETERS_Int_GetAndSet)         \
    X(ALGMETERS_Int_GetAndReset, PFN_ALGMETERS_Int_GetAndReset)     \
    X(ALGMETERS_Int_Get, PFN_ALGMETERS_Int_Get)                     \
    X(ALGMETERS_Int_Set, PFN_ALGMETERS_Int_Set)                     \
    X(ALGMETERS_2D_GetAndSet, PFN_ALGFX_Unused)                     \
    X(ALGMETERS_2D_GetAndReset, PFN_ALGFX_Unused)                   \
    X(ALGMETERS_2D_Get, PFN_ALGFX_Unused)                           \
    X(ALGMETERS_2D_Set, PFN_ALGFX_Unused)

class CAlgFXWrapper {
  public:
    explicit CAlgFXWrapper(const std::string& libraryName = std::string());
    virtual ~CAlgFXWrapper();
    CAlgFXWrapper(const CAlgFXWrapper&) = delete;
    CAlgFXWrapper& operator=(const CAlgFXWrapper&) = delete;

    // From now on no instance is handed back to the engine (its uninitialise
    // calls do nothing): the library is going. At process exit the engine's
    // own state is destroyed before ours (it is made later, so it goes
    // first), and the engine frees what it holds when it is unloaded.
    static void KeepEngineInstances() noexcept;

    bool LoadLibrary(const std::string& libraryName);
    void FreeLibrary();
    bool IsLoaded() const { return m_hLibrary != nullptr; }
    const std::string& LibraryName() const { return m_strLibraryName; }

    bool ALGFX_Initialize(HALGFX* phAlg, uint32_t initType, const char* effectName,
                          const ALGFX_AUDIO_FORMAT* pFormatIn, const ALGFX_AUDIO_FORMAT* pFormatOut,
                          HALGMETERS hMeters);
    bool ALGFX_Uninitialize(HALGFX hAlg);
    bool ALGFX_Dump(HALGFX hAlg, uint32_t reserved);
    bool ALGFX_SetParametersArray(HALGFX hAlg, const uint32_t* pIds, const double* pValues,
                                  uint32_t count);
    bool ALGFX_SetCommand(HALGFX hAlg, uint32_t cmdId, const void* pRecord, uint32_t size);
    // Audio path: no logging, recording or allocation.
    bool ALGFX_Process(HALGFX hAlg, const ALGFX_BUFFER* pIn, ALGFX_BUFFER* pOut,
                       uint32_t reserved) noexcept {
        if (m_hLibrary == nullptr || m_pfnALGFX_Process == nullptr)
            return false;
        return m_pfnALGFX_Process(hAlg, pIn, pOut, reserved) != 0;
    }

    // The engine's own process entry point, for callers that reach the engine
    // in one step (null without a library or without the entry point).
    PFN_ALGFX_Process ProcessEntryPoint() const noexcept {
        return m_hLibrary != nullptr ? m_pfnALGFX_Process : nullptr;
    }

    // The meters handle, 0 when there are none (or no engine).
    HALGMETERS ALGMETERS_Initialize(uint32_t a, uint32_t b, uint32_t c);
    bool ALGMETERS_Uninitialize(HALGMETERS hMeters);
    bool ALGMETERS_Float_GetAndSet(HALGMETERS hMeters, uint32_t id, float value, float* pOld);
    bool ALGMETERS_Float_GetAndReset(HALGMETERS hMeters, uint32_t id, float* pOld);
    bool ALGMETERS_Float_Get(HALGMETERS hMeters, uint32_t id, float* pValue);
    bool ALGMETERS_Float_Set(HALGMETERS hMeters, uint32_t id, float value);
    bool ALGMETERS_Int_GetAndSet(HALGMETERS hMeters, uint32_t id, int32_t value, int32_t* pOld);
    bool ALGMETERS_Int_GetAndReset(HALGMETERS hMeters, uint32_t id, int32_t* pOld);
    bool ALGMETERS_Int_Get(HALGMETERS hMeters, uint32_t id, int32_t* pValue);
    bool ALGMETERS_Int_Set(HALGMETERS hMeters, uint32_t id, int32_t value);

    bool ALGSYS_TraceSet(uint32_t level, const char* tagName);
    bool ALGSYS_TraceSetOutput(const char* outputName, bool enable);

    // Text forms of the records, as the debug log and the engine call log
    // show them.
    static constexpr size_t kMaxParameterLineLength = 924;
    static const char* InitTypeName(uint32_t initType);
    static const char* SmoothingTypeName(uint32_t type);
    static const char* SystemVolumeTypeName(uint32_t type);
    static std::string FormatText(const ALGFX_AUDIO_FORMAT& format);
    static std::string InitDescription(uint32_t initType, const char* effectName,
                                       const ALGFX_AUDIO_FORMAT* pFormatIn,
                                       const ALGFX_AUDIO_FORMAT* pFormatOut);
    // Reads only the bytes the size allows; a record too short for its id is
    // written by id alone.
    static std::string CommandText(uint32_t cmdId, const void* pRecord, uint32_t size);
    static std::vector<std::string> ParameterLines(const uint32_t* pIds, const double* pValues,
                                                   uint32_t count);
    // Ids sent often enough that they are never described.
    static bool IsQuietCommand(uint32_t cmdId) { return cmdId == 6 || cmdId == 10; }

  private:
    void ClearEntryPoints();

    void* m_hLibrary = nullptr;
    std::string m_strLibraryName;
#define ZELM_DECLARE_ENTRY_POINT(name, type) type m_pfn##name = nullptr;
    ZELM_ALGFX_ENTRY_POINTS(ZELM_DECLARE_ENTRY_POINT)
#undef ZELM_DECLARE_ENTRY_POINT
};

}  // namespace OrvexFX
