// The engine facade every effect holds: one engine instance behind enable,
// bypass, parameter, volume, smoothing, raw-command and processing calls.
// The slot order is fixed.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AlgFxApi.h"

namespace OrvexFX {

class CDLAlgMeters;

// What the audio path needs to reach the engine in one step: its process
// entry point and the instance handle.
struct AlgFxProcessEntry {
    PFN_ALGFX_Process pfnProcess;  // null when the library lacks ALGFX_Process
    HALGFX hAlg;
};

class IOrvexFX_Generic {
  public:
    virtual bool Init(const ALGFX_AUDIO_FORMAT* pFormatIn, const ALGFX_AUDIO_FORMAT* pFormatOut,
                      uint32_t initType) = 0;
    virtual bool Enable(const std::string& algName, bool enable) = 0;
    virtual bool IsEnabled(const std::string& algName) = 0;
    virtual bool SetSmoothingEnable(bool enable) = 0;
    // One descriptor per channel in each vector, at least as many as the
    // channel counts given to Init. No allocation, lock or logging. (The
    // effect's own audio path calls the engine through GetProcessEntry.)
    virtual bool Process(const std::vector<ALGFX_BUFFER>& in, std::vector<ALGFX_BUFFER>& out) = 0;
    virtual bool SetParametersArray(uint32_t count, const uint32_t* pIds,
                                    const double* pValues) = 0;
    virtual bool SetSystemVolume(double gain, bool bNoFadeIn) = 0;
    virtual bool SetCommand(EAlgCommand cmdId, const void* pCommand, uint32_t cmdSize) = 0;
    virtual std::vector<std::shared_ptr<CDLAlgMeters>> GetMeters(const std::string& algName) = 0;
    virtual bool SetForceBypassAlg(const std::string& algName, bool bypass) = 0;
    virtual bool Dump() = 0;
    virtual bool SetDevice(uint32_t deviceMask) = 0;
    virtual bool SetLogLevel(const std::string& tagName, uint32_t level) = 0;
    virtual bool SetLogOutput(const std::string& outputName, bool enable) = 0;
    virtual std::set<std::string> GetAlgNames() = 0;
    virtual ~IOrvexFX_Generic() = default;

    // Not one of the fixed operations above: the engine's process entry for
    // the effect's audio path, which calls the engine directly instead of
    // going through Process. The record lives as long as the facade and
    // holds the instance of the last successful Init (written by Init only,
    // so never while the effect processes: the framework serialises both).
    // Null when there is no engine instance to call.
    virtual const AlgFxProcessEntry* GetProcessEntry() { return nullptr; }
};

}  // namespace OrvexFX
