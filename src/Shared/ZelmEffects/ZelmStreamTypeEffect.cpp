#include "Shared/ZelmEffects/ZelmStreamTypeEffect.h"

#include "Log/OrvexLog.h"
#include "Shared/IPC/CProcessTimerState.h"

namespace OrvexFX {

ZelmStreamTypeEffect::ZelmStreamTypeEffect(const effect_descriptor_t* pDescriptor,
                                           int32_t sessionId, int32_t ioHandle, CIniFile* pConfFile,
                                           COrvexFXManager* pEngineManager)
    : ZelmEffectInterface(pDescriptor, sessionId, ioHandle, pConfFile, pEngineManager) {
    ZLOGD("ZelmStreamTypeEffect::ZelmStreamTypeEffect %d %d", sessionId, ioHandle);
    m_eCommandColumn = kColumnStreamType;
    SetEffectType(kEffectTypeProcessing);
}

// The last holder of the detector stops it as it goes (its destructor).
ZelmStreamTypeEffect::~ZelmStreamTypeEffect() = default;

int32_t ZelmStreamTypeEffect::Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                                      void* pCmdData, uint32_t* replySize, void* pReplyData) {
    if (!IsQuietCommand(cmdCode))
        ZLOGD("ZelmEffectInterface::Command %d cmdSize %d", cmdCode, cmdSize);
    return ZelmEffectInterface::Command(pContext, cmdCode, cmdSize, pCmdData, replySize,
                                        pReplyData);
}

int32_t ZelmStreamTypeEffect::Config(const effect_config_t* pConfig) {
    if (pConfig == nullptr)
        return -1;
    RecordConfig(*pConfig);
    return 0;
}

int32_t ZelmStreamTypeEffect::Dump() {
    ZLOGI("[%d][%d]ZelmStreamTypeEffect processing %d", m_nIoHandle, m_nSessionId,
          IsProcessActive() ? 1 : 0);
    return 0;
}

bool ZelmStreamTypeEffect::IsProcessActive() {
    return m_pProcessTimerState && m_pProcessTimerState->IsProcessing();
}

// Both lookups use the output side of the mapper; ZelmVoiceEffect overrides the same two methods
// with the input side.
int32_t ZelmStreamTypeEffect::GetSoundModeByAudioMode(int32_t audioMode) {
    return m_IODeviceMapper.GetOutputSM(audioMode);
}

int32_t ZelmStreamTypeEffect::GetOutputModeByDevice(uint32_t device) {
    return m_IODeviceMapper.GetOutputOM(device);
}

void ZelmStreamTypeEffect::ResetAndStartTimer(IProcessStatusCallback* pReportTo) {
    auto detector = std::make_shared<CProcessTimerState>(pReportTo, kActivityPeriodMs);
    // The base class holds only a bare pointer, so it is switched to the new detector first. The
    // assignment below may destroy the old one, which nothing must point to by then.
    SetActivityDetector(detector.get());
    m_pProcessTimerState = std::move(detector);
}

// Keeps the same order as ResetAndStartTimer: the bare pointer moves before the old detector can
// go. If the other effect has no detector, this one ends up without one too.
void ZelmStreamTypeEffect::AssignTimer(const ZelmStreamTypeEffect& other) {
    SetActivityDetector(other.m_pProcessTimerState.get());
    m_pProcessTimerState = other.m_pProcessTimerState;
}

}  // namespace OrvexFX
