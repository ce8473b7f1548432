#include "Shared/ZelmEffects/ZelmVoiceEffect.h"

#include "Alg/Shared/COrvexFXManager.h"
#include "Log/OrvexLog.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/ZelmCommands.h"

namespace OrvexFX {

// The other constructor does the whole set-up and leaves the command column alone, so each class
// that delegates to it or derives from it can set its own afterwards.
ZelmVoiceEffect::ZelmVoiceEffect(const effect_descriptor_t* pDescriptor, int32_t sessionId,
                                 int32_t ioHandle, CIniFile* pConfFile,
                                 COrvexFXManager* pEngineManager)
    : ZelmVoiceEffect("ZelmVoiceEffect::ZelmVoiceEffect", pDescriptor, sessionId, ioHandle,
                      pConfFile, pEngineManager) {
    m_eCommandColumn = kColumnVoice;
}

ZelmVoiceEffect::ZelmVoiceEffect(const char* logName, const effect_descriptor_t* pDescriptor,
                                 int32_t sessionId, int32_t ioHandle, CIniFile* pConfFile,
                                 COrvexFXManager* pEngineManager)
    : ZelmEffectInterface(pDescriptor, sessionId, ioHandle, pConfFile, pEngineManager) {
    ZLOGD("%s %d %d", logName, sessionId, ioHandle);
    m_bInited = false;
    SetEffectType(kEffectTypeProcessing);
    // Without an engine library there is no facade: the effect then copies.
    if (pEngineManager != nullptr)
        m_pOrvexFX = pEngineManager->CreateEffect("ZV3");
    UpdateAudioPath();
    ApplyLogConfIfDefault();
    // The capture side has no link laws, and presets are not chosen by
    // session or io.
    m_pSoundModeHelper = std::make_unique<SoundModeHelper>(pConfFile, m_cmd.pPresetSet);
    m_pSoundModeHelper->BindEffect(this);
    m_bInited = true;
}

ZelmVoiceEffect::~ZelmVoiceEffect() = default;

int32_t ZelmVoiceEffect::GetSoundModeByAudioMode(int32_t audioSource) {
    return m_IODeviceMapper.GetInputSM(audioSource);
}

// A result of -1 makes EffectCmdSetDevice keep the active output mode.
int32_t ZelmVoiceEffect::GetOutputModeByDevice(uint32_t inputDevice) {
    return m_IODeviceMapper.GetInputOM(inputDevice);
}

int32_t ZelmVoiceEffect::Command(ZelmContext*, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                                 uint32_t* replySize, void* pReplyData) {
    if (!IsQuietCommand(cmdCode))
        ZLOGD("ZelmVoiceEffect::Command %d cmdSize %d", cmdCode, cmdSize);
    switch (cmdCode) {
        case EFFECT_CMD_SET_CONFIG:
            return EffectCmdSetConfig(cmdSize, pCmdData, replySize, pReplyData);
        case EFFECT_CMD_RESET:
            return EffectCmdReset(replySize, pReplyData);
        case EFFECT_CMD_SET_PARAM:
            return EffectCmdSetParam(cmdSize, pCmdData, replySize, pReplyData);
        case EFFECT_CMD_GET_PARAM:
            return EffectCmdGetParam(cmdSize, pCmdData, replySize, pReplyData);
        case EFFECT_CMD_SET_INPUT_DEVICE:
            // Through slot 9: the input device selects the output mode.
            return EffectCmdSetDevice(cmdSize, pCmdData, replySize, pReplyData);
        case EFFECT_CMD_SET_AUDIO_SOURCE:
            // Through slot 8: the audio source selects the sound mode.
            return EffectCmdSetAudioMode(cmdSize, pCmdData, replySize, pReplyData);
        default:
            return AnswerOther(cmdCode, cmdSize, pCmdData, replySize, pReplyData);
    }
}

int32_t ZelmVoiceEffect::AnswerOther(uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                                     uint32_t* replySize, void* pReplyData) {
    // Hosts read these answers as they stand (a success with nothing in the
    // reply would be taken for an empty configuration or a feature).
    int32_t result = 0;
    if (AnswerCommonStandard(cmdCode, replySize, pReplyData, result))
        return result;
    if (FindCommand(cmdCode) != nullptr)
        return EffectSlCommand(cmdCode, cmdSize, pCmdData, replySize, pReplyData);
    WriteStatusReply(replySize, pReplyData, 0);
    return 0;
}

}  // namespace OrvexFX
