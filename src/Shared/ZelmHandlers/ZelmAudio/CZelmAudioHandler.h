// The handler of every main effect: gives them one shared preset set, picks
// the master (the session-0 effect on the primary output), keeps each
// effect's meter object and acts on the session and meter commands.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "Shared/ZelmHandlers/ZelmHandlerFactory.h"

namespace OrvexFX {

class CDLAlgMeters;
class IPresetSet;
class ZelmEffectInterface;

class CZelmAudioHandler : public CZelmHandler {
  public:
    // The handles in increasing order, in one block: adding one costs no
    // allocation of its own.
    using EffectRegistry = std::vector<ZelmContext*>;

    // The effects a process-wide handler can follow on the audio thread for
    // meters; effects beyond it keep their meters but never become current.
    static constexpr size_t kMaxMeteredEffects = 64;

    explicit CZelmAudioHandler(const CIniFile& conf);
    ~CZelmAudioHandler() override;

    void CreateEffect(ZelmContext* pContext, const effect_uuid_t* uuid, int32_t sessionId,
                      int32_t ioId, effect_handle_t* pHandle) override ZELM_REQUIRES_COMMAND_LOCK;
    void ReleaseEffect(ZelmContext* pContext) override ZELM_REQUIRES_COMMAND_LOCK;
    // Audio thread: no lock, no allocation; only marks which effect's meters
    // are current. Meter objects stay owned by the command side.
    void Process(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) override;
    void ProcessReverse(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) override;
    int32_t Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                    uint32_t* replySize, void* pReplyData) override ZELM_REQUIRES_COMMAND_LOCK;

    // The members the command table's layer column names: (command size,
    // command data, reply size, reply).
    using LayerHandler = int32_t(uint32_t cmdSize, void* pCmdData, uint32_t* replySize,
                                 void* pReplyData);
    virtual LayerHandler EffectSlCmdOrvexFxSetActivePids ZELM_REQUIRES_COMMAND_LOCK;
    virtual LayerHandler EffectSlCmdOrvexFxSetZelmSenseData ZELM_REQUIRES_COMMAND_LOCK;
    virtual LayerHandler EffectSlCmdOrvexFxSetZelmSenseDataEx ZELM_REQUIRES_COMMAND_LOCK;
    virtual LayerHandler EffectSlCmdMetersServerEnable;
    virtual LayerHandler EffectSlCmdMetersUpdate;

    ZelmContext* GetMasterEffect() const { return m_pMasterEffect; }
    const EffectRegistry& GetEffects() const { return *m_pEffects; }
    std::shared_ptr<IPresetSet> GetPresetSet() const { return m_pPresetSet; }
    bool IsMetersServerEnabled() const { return m_bMetersEnabled.load(std::memory_order_relaxed); }
    // The effect whose meters meter commands reach, or null.
    ZelmContext* GetCurrentMetersContext() const {
        return m_pCurrentContext.load(std::memory_order_acquire);
    }

  private:
    // The new slave takes the master's state; a command the master saw is
    // replayed on a slave (the effects' CopyState and SlaveCommand).
    void CopyState(ZelmContext* pSlave, ZelmContext* pMaster) ZELM_REQUIRES_COMMAND_LOCK;
    void SlaveCommand(ZelmContext* pSlave, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                      uint32_t* replySize, void* pReplyData) ZELM_REQUIRES_COMMAND_LOCK;
    // Decodes a sense-data message (bounded by size); the active flag is
    // its second 32-bit word being non-zero. False when it does not decode.
    bool DecodeSenseData(const void* pData, uint32_t size, bool& active);
    // The effect's meter object, or null.
    static std::shared_ptr<CDLAlgMeters> FindAlgMeters(ZelmEffectInterface& effect);
    // The master first, then every other effect.
    void SetHasActiveSessionAll(bool active, bool includeMaster) ZELM_REQUIRES_COMMAND_LOCK;
    void AddMeteredSlot(ZelmContext* pContext);
    void RemoveMeteredSlot(ZelmContext* pContext);

    ZelmContext* m_pMasterEffect = nullptr;
    std::shared_ptr<EffectRegistry> m_pEffects;
    std::shared_ptr<IPresetSet> m_pPresetSet;
    std::map<ZelmContext*, std::shared_ptr<CDLAlgMeters>> m_mapAlgMeters;
    // The handles that have a meter object, readable by the audio thread.
    std::array<std::atomic<ZelmContext*>, kMaxMeteredEffects> m_aMetered{};
    std::atomic<ZelmContext*> m_pCurrentContext{nullptr};
    std::atomic<bool> m_bMetersEnabled{false};
};

class CZelmAudioHandlerBuilder : public CZelmHandlerBuilder {
  public:
    // The process-wide handler for main effects, built on first use.
    std::shared_ptr<CZelmHandler> HandlerCreate(ZelmContext* pContext) override;
};

}  // namespace OrvexFX
