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

class IOrvexFX_Generic {
  public:
    virtual bool Init(const ALGFX_AUDIO_FORMAT* pFormatIn, const ALGFX_AUDIO_FORMAT* pFormatOut,
                      uint32_t initType) = 0;
    virtual bool Enable(const std::string& algName, bool enable) = 0;
    virtual bool IsEnabled(const std::string& algName) = 0;
    virtual bool SetSmoothingEnable(bool enable) = 0;
    // Audio path: one descriptor per channel in each vector, at least as many
    // as the channel counts given to Init. No allocation, lock or logging.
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
};

}  // namespace OrvexFX
