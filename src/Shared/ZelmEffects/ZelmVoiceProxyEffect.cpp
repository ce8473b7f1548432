#include "Shared/ZelmEffects/ZelmVoiceProxyEffect.h"

#include <algorithm>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"
#include "Shared/ZelmEffects/PcmCopy.h"

namespace OrvexFX {

ZelmVoiceProxyEffect::ZelmVoiceProxyEffect(const effect_descriptor_t* pDescriptor,
                                           int32_t sessionId, int32_t ioHandle, CIniFile* pConfFile,
                                           COrvexFXManager* pEngineManager)
    : ZelmVoiceEffect("ZelmVoiceProxyEffect::ZelmVoiceProxyEffect", pDescriptor, sessionId,
                      ioHandle, pConfFile, pEngineManager) {
    // Assigned once the base is constructed, so this is the column that stands when AnswerOther
    // looks up a custom code.
    m_eCommandColumn = kColumnVoiceProxy;
}

ZelmVoiceProxyEffect::~ZelmVoiceProxyEffect() = default;

int32_t ZelmVoiceProxyEffect::Command(ZelmContext*, uint32_t cmdCode, uint32_t cmdSize,
                                      void* pCmdData, uint32_t* replySize, void* pReplyData) {
    if (!IsQuietCommand(cmdCode))
        ZLOGD("ZelmVoiceProxyEffect::Command %d cmdSize %d", cmdCode, cmdSize);
    if (cmdCode == EFFECT_CMD_SET_CONFIG) {
        effect_config_t config;
        if (cmdSize == sizeof(config) && ByteCursor(pCmdData, cmdSize).Read(config))
            RecordConfig(config);
        else
            ZLOGD("ZelmVoiceProxyEffect: EFFECT_CMD_SET_CONFIG of %u bytes not recorded", cmdSize);
        WriteStatusReply(replySize, pReplyData, 0);
        return 0;
    }
    // Read from the shared presets at the proxy's own modes, as the voice
    // effect reads: a value, or status -1 with the reply size set.
    if (cmdCode == EFFECT_CMD_GET_PARAM)
        return EffectCmdGetParam(cmdSize, pCmdData, replySize, pReplyData);
    // The record is checked as the voice effects check it (they apply the
    // value; the proxy keeps none): a record they refuse is refused here too.
    if (cmdCode == EFFECT_CMD_SET_PARAM)
        return EffectCmdSetParam(cmdSize, pCmdData, replySize, pReplyData);
    return AnswerOther(cmdCode, cmdSize, pCmdData, replySize, pReplyData);
}

int32_t ZelmVoiceProxyEffect::ProcessAlg(ZelmContext*, audio_buffer_t* pIn,
                                         audio_buffer_t* pOut) noexcept {
    if (pIn == nullptr || pOut == nullptr || pIn->raw == nullptr || pOut->raw == nullptr)
        return -1;
    if (pIn->raw == pOut->raw)
        return 0;
    // In 64 bits: on a 32-bit target the products could wrap.
    const uint64_t frames = std::min(pIn->frameCount, pOut->frameCount);
    const uint64_t inBytes = frames * GetFormatIn().m_nIncrement;
    const uint64_t outBytes = frames * GetFormatOut().m_nIncrement;
    if (inBytes > SIZE_MAX || outBytes > SIZE_MAX)
        return -1;
    PcmCopy(pIn->raw, static_cast<size_t>(inBytes), pOut->raw, static_cast<size_t>(outBytes),
            m_AudioPath.GetPcmFormatOut());
    return 0;
}

bool ZelmVoiceProxyEffect::SetParameter(uint32_t, double, int32_t, int32_t, uint32_t) {
    return true;
}

bool ZelmVoiceProxyEffect::SetParametersArray(uint32_t, const uint32_t*, const double*, int32_t,
                                              int32_t, uint32_t) {
    return true;
}

}  // namespace OrvexFX
