// The engine library's contract as this library calls it: the records passed
// across the boundary and the signatures of the entry points looked up by
// name. Handles and addresses are pointer-sized (32 bits on the device
// target, where every record below has the documented word layout).
#pragma once

#include <cstdint>

extern "C" {

typedef int32_t ALGFX_BOOL;  // zero means failure
typedef uintptr_t HALGFX;
typedef uintptr_t HALGMETERS;

struct ALGFX_AUDIO_FORMAT {
    uint32_t m_nVersion;  // 1
    uint32_t m_nType;     // 0 floating point ("flt"), 1 integer PCM ("pcm")
    uint32_t m_nChannels;
    uint32_t m_nSampleRate;  // Hz
    uint32_t m_nBitsPerSample;
    uint32_t m_nSampleSize;  // bytes
    uint32_t m_nIncrement;   // bytes from one frame to the next
};
static_assert(sizeof(ALGFX_AUDIO_FORMAT) == 28, "seven words");

// One channel of an interleaved buffer: the channel's first sample, the frame
// count; consecutive samples are m_nIncrement bytes apart (from the format).
struct ALGFX_BUFFER {
    uint32_t m_nVersion;  // 1
    void* m_pData;
    uint32_t m_nFrames;
    uint32_t m_nReserved;  // 0
};

enum EAlgInitType : uint32_t {
    eAlgInit_FullInit = 0,
    eAlgInit_FullInitNoAlloc = 1,
    eAlgInit_UpdateFormat = 2,
    eAlgInit_ResetStates = 3,
};

enum EAlgCommand : uint32_t {
    eAlgCmd_GlobalEnable = 0,
    eAlgCmd_Smoothing = 1,
    eAlgCmd_SystemVolumeChanged = 2,
};

struct AlgGlobalEnableCmd {
    uint32_t m_nVersion;  // 1
    uint32_t m_nEnable;   // 0 or 1
};

struct AlgSmoothingCmd {
    uint32_t m_nVersion;  // 1
    uint32_t m_nType;     // 0 Default, 1 FadeWithMute, 2 CrossFade, 3 FadeWithBypass, 4 Interpolate
    uint32_t m_nBegin;    // 0 or 1
    uint32_t m_nMS;
};

struct AlgSystemVolumeChangedCmd {
    uint32_t m_nVersion;  // 2
    uint32_t m_nType;     // 0 Default, 1 InternalSpeaker
    const double* m_pVolumeDB;
    uint32_t m_nCount;
    uint32_t m_nNoFadeIn;  // 0 or 1
};

typedef ALGFX_BOOL (*PFN_ALGFX_Initialize)(HALGFX* phAlg, uint32_t initType, const char* effectName,
                                           const ALGFX_AUDIO_FORMAT* pFormatIn,
                                           const ALGFX_AUDIO_FORMAT* pFormatOut, HALGMETERS hMeters,
                                           uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3,
                                           uint32_t r4);
typedef ALGFX_BOOL (*PFN_ALGFX_Uninitialize)(HALGFX hAlg);
typedef ALGFX_BOOL (*PFN_ALGFX_Dump)(HALGFX hAlg, uint32_t reserved);
typedef ALGFX_BOOL (*PFN_ALGFX_SetParametersArray)(HALGFX hAlg, const uint32_t* pIds,
                                                   const double* pValues, uint32_t count);
typedef ALGFX_BOOL (*PFN_ALGFX_SetCommand)(HALGFX hAlg, uint32_t cmdId, const void* pRecord,
                                           uint32_t size);
typedef ALGFX_BOOL (*PFN_ALGFX_Process)(HALGFX hAlg, const ALGFX_BUFFER* pIn, ALGFX_BUFFER* pOut,
                                        uint32_t reserved);
typedef HALGMETERS (*PFN_ALGMETERS_Initialize)(uint32_t a, uint32_t b, uint32_t c);
typedef ALGFX_BOOL (*PFN_ALGMETERS_Uninitialize)(HALGMETERS hMeters);
typedef ALGFX_BOOL (*PFN_ALGMETERS_Float_Get)(HALGMETERS hMeters, uint32_t id, float* pValue);
typedef ALGFX_BOOL (*PFN_ALGMETERS_Float_Set)(HALGMETERS hMeters, uint32_t id, float value);
typedef ALGFX_BOOL (*PFN_ALGMETERS_Float_GetAndSet)(HALGMETERS hMeters, uint32_t id, float value,
                                                    float* pOld);
typedef ALGFX_BOOL (*PFN_ALGMETERS_Float_GetAndReset)(HALGMETERS hMeters, uint32_t id, float* pOld);
typedef ALGFX_BOOL (*PFN_ALGMETERS_Int_Get)(HALGMETERS hMeters, uint32_t id, int32_t* pValue);
typedef ALGFX_BOOL (*PFN_ALGMETERS_Int_Set)(HALGMETERS hMeters, uint32_t id, int32_t value);
typedef ALGFX_BOOL (*PFN_ALGMETERS_Int_GetAndSet)(HALGMETERS hMeters, uint32_t id, int32_t value,
                                                  int32_t* pOld);
typedef ALGFX_BOOL (*PFN_ALGMETERS_Int_GetAndReset)(HALGMETERS hMeters, uint32_t id, int32_t* pOld);
typedef ALGFX_BOOL (*PFN_ALGSYS_TraceSet)(uint32_t level, const char* tagName);
typedef ALGFX_BOOL (*PFN_ALGSYS_TraceSetOutput)(const char* outputName, ALGFX_BOOL enable);
// libzelmsys.so; the result is not used.
typedef int32_t (*PFN_ALGSYS_DoTrace)(const char* file, int32_t line, uint32_t level,
                                      const char* category, const char* fmt, ...);

// Entry points that are looked up but never called: their signatures do not
// matter to this library.
typedef void (*PFN_ALGFX_Unused)();

}  // extern "C"
