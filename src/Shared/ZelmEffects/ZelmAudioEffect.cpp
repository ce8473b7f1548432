#include "Shared/ZelmEffects/ZelmAudioEffect.h"

#include "Alg/Shared/COrvexFXManager.h"
#include "Alg/Shared/IOrvexFX_Generic.h"
#include "Log/AlgFXCallRecorder.h"
#include "Log/OrvexLog.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"

namespace OrvexFX {

ZelmAudioEffect::ZelmAudioEffect(const effect_descriptor_t* pDescriptor, int32_t sessionId,
                                 int32_t ioHandle, CIniFile* pConfFile,
                                 COrvexFXManager* pEngineManager)
    : ZelmEffectInterface(pDescriptor, sessionId, ioHandle, pConfFile, pEngineManager) {
    ZLOGD("ZelmAudioEffect::ZelmAudioEffect %d %d", sessionId, ioHandle);
    m_bInited = false;
    // Without an engine library there is no facade: the effect then copies
    // its input to its output and refuses configuration.
    if (pEngineManager != nullptr)
        m_pOrvexFX = pEngineManager->CreateEffect("ZAM");
    UpdateAudioPath();
    AlgFXCallRecorder& recorder = AlgFXCallRecorder::Instance();
    if (recorder.IsEnabled()) {
        recorder.Record("CreateEffect %p io %d session %d", static_cast<void*>(m_pOrvexFX.get()),
                        ioHandle, sessionId);
    }
    m_pSoundModeHelper = std::make_unique<SoundModeHelper>(pConfFile, m_pPresetSet);
    m_pSoundModeHelper->SetLinkLawsMasterValueConverter(
        std::make_shared<VolumeMasterValueConverter>());
    m_pSoundModeHelper->SetSessionId(sessionId);
    m_pSoundModeHelper->SetIoHandle(ioHandle);
    m_pSoundModeHelper->BindEffect(this);
    m_bInited = true;
}

ZelmAudioEffect::~ZelmAudioEffect() = default;

int32_t ZelmAudioEffect::Process(ZelmContext*, audio_buffer_t* pIn, audio_buffer_t* pOut) noexcept {
    // The base's Process with its step, ProcessAlg, known here.
    return m_AudioPath.Process(pIn, pOut) != 0 ? 1 : 0;
}

int32_t ZelmAudioEffect::ProcessAlg(ZelmContext*, audio_buffer_t* pIn,
                                    audio_buffer_t* pOut) noexcept {
    return m_AudioPath.ProcessEngine(pIn, pOut);
}

int32_t ZelmAudioEffect::GetSoundModeByAudioMode(int32_t audioMode) {
    return m_IODeviceMapper.GetOutputSM(audioMode);
}

int32_t ZelmAudioEffect::GetOutputModeByDevice(uint32_t device) {
    return m_IODeviceMapper.GetOutputOM(device);
}

}  // namespace OrvexFX
