// The facade handed to effects: forwards every call to the real facade and
// remembers each successful change, so that after the engine is
// (re)initialised the same state is replayed into it: parameters first, then
// the raw commands 0 to 3, then enable, smoothing, volume and force bypass.
#pragma once

#include <memory>

#include "Alg/Shared/AlgFxCommandCache.h"
#include "Alg/Shared/IOrvexFX_Generic.h"
#include "Alg/Shared/OrvexFxCommandCache.h"
#include "Alg/Shared/ParametersArrayCache.h"

namespace OrvexFX {

class OrvexFX_ZelmAudioCached : public IOrvexFX_Generic,
                                public IParametersArrayResendHandler,
                                public IAlgFxCommandResendHandler,
                                public IOrvexFxCommandResendHandler {
  public:
    explicit OrvexFX_ZelmAudioCached(std::shared_ptr<IOrvexFX_Generic> pInner);
    ~OrvexFX_ZelmAudioCached() override = default;
    OrvexFX_ZelmAudioCached(const OrvexFX_ZelmAudioCached&) = delete;
    OrvexFX_ZelmAudioCached& operator=(const OrvexFX_ZelmAudioCached&) = delete;

    bool Init(const ALGFX_AUDIO_FORMAT* pFormatIn, const ALGFX_AUDIO_FORMAT* pFormatOut,
              uint32_t initType) override;
    bool Enable(const std::string& algName, bool enable) override;
    bool IsEnabled(const std::string& algName) override;
    bool SetSmoothingEnable(bool enable) override;
    // Audio path: one forwarding call.
    bool Process(const std::vector<ALGFX_BUFFER>& in, std::vector<ALGFX_BUFFER>& out) override {
        return m_pInner->Process(in, out);
    }
    bool SetParametersArray(uint32_t count, const uint32_t* pIds, const double* pValues) override;
    bool SetSystemVolume(double gain, bool bNoFadeIn) override;
    bool SetCommand(EAlgCommand cmdId, const void* pCommand, uint32_t cmdSize) override;
    std::vector<std::shared_ptr<CDLAlgMeters>> GetMeters(const std::string& algName) override;
    bool SetForceBypassAlg(const std::string& algName, bool bypass) override;
    bool Dump() override;
    bool SetDevice(uint32_t deviceMask) override;
    bool SetLogLevel(const std::string& tagName, uint32_t level) override;
    bool SetLogOutput(const std::string& outputName, bool enable) override;
    std::set<std::string> GetAlgNames() override;
    const AlgFxProcessEntry* GetProcessEntry() override { return m_pInner->GetProcessEntry(); }

    // Replay: straight to the inner facade, nothing is cached again.
    bool ResendEnable(const std::string& algName, bool enable) override;
    bool ResendSetSmoothingEnable(bool enable) override;
    // A replayed volume never fades in, whatever the original call asked.
    bool ResendSetSystemVolume(double gain, bool bNoFadeIn) override;
    bool ResendSetParametersArray(uint32_t count, const uint32_t* pIds,
                                  const double* pValues) override;
    bool ResendSetCommand(EAlgCommand cmdId, const void* pCommand, uint32_t cmdSize) override;
    bool ResendSetForceBypassAlg(const std::string& algName, bool bypass) override;
    // Init types that build a fresh engine instance (all but ResetStates).
    virtual bool NeedsResend(uint32_t initType) const { return initType < eAlgInit_ResetStates; }
    virtual void RequestResendAllCachedData();

  private:
    std::shared_ptr<IOrvexFX_Generic> m_pInner;
    // Part of the facade: no allocation of their own.
    ParametersArrayCache m_ParametersArrayCache{this};
    AlgFxCommandCache m_AlgFxCommandCache{this};
    OrvexFxCommandCache m_OrvexFxCommandCache{this};
    // False until a full Init succeeds: the engine has no instance to take
    // enable, smoothing, volume or bypass yet, so those calls fail, and are
    // kept for the first Init to replay (a slave copies the master's state
    // before its first configuration).
    bool m_bEngineReady = false;
};

}  // namespace OrvexFX
