/*
 * Repeats on the voice effects what is commanded on the voice proxy effect. CreateEffect gives
 * both kinds one preset set and sorts them by uuid: the proxy into a single pointer, the voice
 * effects into a set. A voice effect that arrives while a proxy is registered starts from a copy
 * of the proxy's state, and Command then keeps it in step, except for commands that must not be
 * repeated. Audio processing is left untouched.
 */
#include "Shared/ZelmHandlers/ZelmVoice/CZelmVoiceProxyHandler.h"

#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/PresetSet.h"
#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "Shared/ZelmEffects/ZelmEffectUuids.h"

namespace OrvexFX {

static_assert(CZelmVoiceProxyHandler::kScratchReplyBytes >= sizeof(effect_config_t),
              "a voice effect's configuration fits the scratch reply");

CZelmVoiceProxyHandler::CZelmVoiceProxyHandler(const CIniFile& conf)
    : CZelmHandler(conf),
      m_pPresetSet(std::make_shared<PresetSet>(PresetMap{}, PresetMap{},
                                               std::make_shared<PresetHandleFactory>(),
                                               std::make_shared<PresetFactory>())) {
    // Its Process does nothing.
    WantProcessCalls(false);
}

CZelmVoiceProxyHandler::~CZelmVoiceProxyHandler() = default;

void CZelmVoiceProxyHandler::CreateEffect(ZelmContext* pContext, const effect_uuid_t* uuid, int32_t,
                                          int32_t, effect_handle_t*) {
    ZLOGD("CZelmVoiceProxyHandler::CreateEffect %p", static_cast<void*>(pContext));
    if (pContext == nullptr || pContext->pEffect == nullptr)
        return;
    pContext->pEffect->SetPresetSet(m_pPresetSet);
    if (uuid != nullptr && IsSameUuid(uuid, &kZelmVoiceProxyUuid)) {
        ZLOGD("Adding voice proxy effect to m_pZelmVoiceProxyEffec %p",
              static_cast<void*>(pContext));
        // A later proxy replaces an earlier one. Releasing the earlier one then no longer matches
        // this pointer and leaves the new proxy registered.
        m_pZelmVoiceProxyEffect = pContext;
    } else if (uuid != nullptr && IsSameUuid(uuid, &kZelmVoiceUuid)) {
        ZLOGD("Adding voice effect to m_mapVoiceSlaveEffects %p", static_cast<void*>(pContext));
        m_mapVoiceSlaveEffects.insert(pContext);
        // Without a proxy there is nothing to copy: the voice effect keeps its own state and
        // follows the commands a proxy receives afterwards.
        if (m_pZelmVoiceProxyEffect != nullptr)
            CopyState(pContext, m_pZelmVoiceProxyEffect);
    } else {
        ZLOGE("Entered to hanlder with unexpected uuid");
    }
}

void CZelmVoiceProxyHandler::ReleaseEffect(ZelmContext* pContext) {
    ZLOGD("CZelmVoiceProxyHandler::ReleaseEffect %p", static_cast<void*>(pContext));
    // The null test matters when no proxy is registered, because a null context would otherwise
    // compare equal to the empty pointer. Releasing the proxy leaves the voice effects in their
    // set; they just receive no repeated commands until another proxy is created.
    if (pContext != nullptr && pContext == m_pZelmVoiceProxyEffect) {
        m_pZelmVoiceProxyEffect = nullptr;
        ZLOGD("Releasing m_pZelmVoiceProxyEffect");
    } else if (m_mapVoiceSlaveEffects.erase(pContext) != 0) {
        ZLOGD("Releasing m_mapVoiceSlaveEffects");
    } else {
        ZLOGD("Didn't found %p to remove ", static_cast<void*>(pContext));
    }
}

void CZelmVoiceProxyHandler::Process(ZelmContext*, audio_buffer_t*, audio_buffer_t*) {}

void CZelmVoiceProxyHandler::ProcessReverse(ZelmContext*, audio_buffer_t*, audio_buffer_t*) {}

int32_t CZelmVoiceProxyHandler::Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                                        void* pCmdData, uint32_t* replySize, void* pReplyData) {
    if (!IsQuietCommand(cmdCode) && OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG)) {
        ZLOGD("CZelmVoiceProxyHandler::Command %s cmdSize %d effect %p",
              GetCommandName(cmdCode).c_str(), cmdSize, static_cast<void*>(pContext));
    }
    // A command sent directly to a voice effect stays with that effect and is not spread to the
    // others.
    if (pContext == nullptr || pContext != m_pZelmVoiceProxyEffect)
        return 0;
    // A voice effect's configuration is its own stream's, set by the
    // framework while it holds that effect's lock: one sent to the proxy
    // would rewrite what the voice effect's audio thread reads.
    if (cmdCode == EFFECT_CMD_SET_CONFIG) {
        ZLOGD("CZelmVoiceProxyHandler: EFFECT_CMD_SET_CONFIG is not passed to the voice effects");
        return 0;
    }
    // The voice effects share the proxy's preset set: the load the proxy
    // made reached each of them through the set already.
    if (IsPresetLoadCommand(cmdCode)) {
        ZLOGD("CZelmVoiceProxyHandler: %s applied through the shared preset set",
              GetCommandName(cmdCode).c_str());
        return 0;
    }
    // The caller reads the proxy's answer: each voice effect answers into a
    // scratch reply of the size the proxy's answer left (large enough for
    // any answer of a voice effect: a configuration, or a parameter record
    // with its value).
    const bool hasReply = replySize != nullptr && pReplyData != nullptr;
    // Read once before the loop, so every voice effect is offered the same size even if an earlier
    // one changed its own copy. With 4 bytes given, each starts with a scratchSize of 4.
    const uint32_t given = hasReply ? *replySize : 0;
    for (ZelmContext* voice : m_mapVoiceSlaveEffects) {
        // Declared inside the loop so that each voice effect finds a zeroed reply and not the
        // answer of the one before it.
        alignas(8) uint8_t scratch[kScratchReplyBytes] = {};
        // Capped at the buffer, so a caller's larger reply size never tells a voice effect that it
        // may write past the scratch bytes.
        uint32_t scratchSize = given < sizeof(scratch) ? given : sizeof(scratch);
        // The size and the data pointer are passed together or both as null. The effect's return
        // value is dropped: a failure in one voice effect neither stops the loop nor changes the 0
        // returned below.
        voice->pEffect->Command(voice, cmdCode, cmdSize, pCmdData,
                                hasReply ? &scratchSize : nullptr, hasReply ? scratch : nullptr);
    }
    return 0;
}

// The proxy's own effect pointer is not tested here; CreateEffect registers only contexts that
// have an effect.
void CZelmVoiceProxyHandler::CopyState(ZelmContext* pVoice, ZelmContext* pProxy) {
    if (pVoice != nullptr && pVoice->pEffect != nullptr && pProxy != nullptr)
        pVoice->pEffect->CopyState(pProxy->pEffect);
}

std::shared_ptr<CZelmHandler> CZelmVoiceProxyHandlerBuilder::HandlerCreate(ZelmContext* pContext) {
    ZLOGD("CZelmVoiceProxyHandlerBuilder::HandlerCreate %p", static_cast<void*>(pContext));
    if (pContext == nullptr || pContext->pEffect == nullptr)
        return nullptr;
    const effect_uuid_t* uuid = &pContext->pEffect->GetDescriptorPtr()->uuid;
    // Both uuids must lead to the same handler, since commands can be repeated only if the proxy
    // and its voice effects are registered in one object.
    if (!IsSameUuid(uuid, &kZelmVoiceProxyUuid) && !IsSameUuid(uuid, &kZelmVoiceUuid))
        return nullptr;
    ZLOGD("CZelmVoiceProxyBuilder creating handler for ZelmVoiceProxy");
    static const std::shared_ptr<CZelmVoiceProxyHandler> s_handler =
        std::make_shared<CZelmVoiceProxyHandler>(CIniFile::GetConfFile());
    return s_handler;
}

}  // namespace OrvexFX
