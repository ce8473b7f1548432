// The handler of the voice effects: the proxy effect and the voice effects
// share one preset set, and every command sent to the proxy reaches each
// voice effect as well (a preset load only through the set, so that each
// applies it once; a configuration not at all). The caller's reply holds
// the proxy's answer alone.
#pragma once

#include <memory>
#include <set>

#include "Shared/ZelmHandlers/ZelmHandlerFactory.h"

namespace OrvexFX {

class IPresetSet;

class CZelmVoiceProxyHandler : public CZelmHandler {
  public:
    explicit CZelmVoiceProxyHandler(const CIniFile& conf);
    ~CZelmVoiceProxyHandler() override;

    void CreateEffect(ZelmContext* pContext, const effect_uuid_t* uuid, int32_t sessionId,
                      int32_t ioId, effect_handle_t* pHandle) override ZELM_REQUIRES_COMMAND_LOCK;
    void ReleaseEffect(ZelmContext* pContext) override ZELM_REQUIRES_COMMAND_LOCK;
    void Process(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) override;
    void ProcessReverse(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) override;
    int32_t Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                    uint32_t* replySize, void* pReplyData) override ZELM_REQUIRES_COMMAND_LOCK;

    ZelmContext* GetProxyEffect() const { return m_pZelmVoiceProxyEffect; }
    const std::set<ZelmContext*>& GetVoiceEffects() const { return m_mapVoiceSlaveEffects; }
    std::shared_ptr<IPresetSet> GetPresetSet() const { return m_pPresetSet; }

    // The scratch reply a voice effect answers a forwarded command into.
    static constexpr uint32_t kScratchReplyBytes = 128;

  private:
    // A new voice effect takes over the proxy's state (CopyState).
    void CopyState(ZelmContext* pVoice, ZelmContext* pProxy) ZELM_REQUIRES_COMMAND_LOCK;

    ZelmContext* m_pZelmVoiceProxyEffect = nullptr;
    std::set<ZelmContext*> m_mapVoiceSlaveEffects;
    std::shared_ptr<IPresetSet> m_pPresetSet;
};

class CZelmVoiceProxyHandlerBuilder : public CZelmHandlerBuilder {
  public:
    // The process-wide handler for the voice and voice-proxy effects.
    std::shared_ptr<CZelmHandler> HandlerCreate(ZelmContext* pContext) override;
};

}  // namespace OrvexFX
