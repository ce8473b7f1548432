// The real engine facade: one engine instance (and its meters) on a loaded
// engine library.
#pragma once

#include <memory>

#include "Alg/Shared/OrvexFX_ZelmAudioBase.h"

namespace OrvexFX {

class CAlgFXWrapper;

class OrvexFX_ZelmAudioGeneric : public OrvexFX_ZelmAudioBase {
  public:
    OrvexFX_ZelmAudioGeneric(std::shared_ptr<CAlgFXWrapper> pWrapper, const std::string& algName,
                             const std::string& effectName);
    ~OrvexFX_ZelmAudioGeneric() override;
    OrvexFX_ZelmAudioGeneric(const OrvexFX_ZelmAudioGeneric&) = delete;
    OrvexFX_ZelmAudioGeneric& operator=(const OrvexFX_ZelmAudioGeneric&) = delete;

    bool Init(const ALGFX_AUDIO_FORMAT* pFormatIn, const ALGFX_AUDIO_FORMAT* pFormatOut,
              uint32_t initType) override;
    bool Enable(const std::string& algName, bool enable) override;
    bool SetSmoothingEnable(bool enable) override;
    // Audio path. Refuses before the first successful Init and when a vector
    // holds fewer descriptors than the engine was told channels, so the
    // engine never reads past them.
    bool Process(const std::vector<ALGFX_BUFFER>& in, std::vector<ALGFX_BUFFER>& out) override;
    bool SetParametersArray(uint32_t count, const uint32_t* pIds, const double* pValues) override;
    bool SetSystemVolume(double gain, bool bNoFadeIn) override;
    bool SetCommand(EAlgCommand cmdId, const void* pCommand, uint32_t cmdSize) override;
    std::vector<std::shared_ptr<CDLAlgMeters>> GetMeters(const std::string& algName) override;
    bool SetForceBypassAlg(const std::string& algName, bool bypass) override;
    bool Dump() override;
    bool SetDevice(uint32_t deviceMask) override;
    bool SetLogLevel(const std::string& tagName, uint32_t level) override;
    bool SetLogOutput(const std::string& outputName, bool enable) override;
    const AlgFxProcessEntry* GetProcessEntry() override;

  private:
    bool SendGlobalEnable();

    std::shared_ptr<CAlgFXWrapper> m_pWrapper;
    std::shared_ptr<CDLAlgMeters> m_pAlgMeters;
    HALGFX m_pWfx = 0;
    HALGMETERS m_hAlgMeters = 0;
    // Channel counts of the last successful Init. Init runs on the command
    // path and Process on the audio thread, with no lock between them: the
    // audio framework does not process an effect while it configures it.
    uint32_t m_nChannelsIn = 0;
    uint32_t m_nChannelsOut = 0;
    // The entry point and the instance of the last successful Init.
    AlgFxProcessEntry m_ProcessEntry{nullptr, 0};
};

}  // namespace OrvexFX
