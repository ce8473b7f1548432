// The process-wide owner of every effect handle: creates, releases and
// describes effects and routes commands to them and to their handlers.
//
// The library's C entry points (AELI: create_effect, release_effect,
// get_descriptor; the handle's table: process, command, get_descriptor,
// process_reverse) end here. None lets an exception through.
//
// Threads. create, release and command are serialised by the manager's
// mutex (EffectCommandMutex). process and process_reverse take no lock at all (a lock on the
// audio thread could wait on a command thread): they reach the effect
// directly. The effect's configuration (EFFECT_CMD_SET_CONFIG) and its
// process calls are therefore not serialised by the library; the audio
// framework holds the effect's own lock around both, as it does around every
// call into an effect. A host that drives the library itself must do the
// same: never configure an effect while a process call on it is running.
//
// Handles. release_effect and command look the handle up in the registry
// first: one that was released, or never made here, is refused with an
// error line (release still answers 0, command -1). process and
// get_descriptor cannot look it up without a lock: calling them with a
// released handle is the caller's fault, as with any freed object.
#pragma once

#include <hardware/audio_effect.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Shared/CAPOContainer.h"
#include "Shared/NetworkManager/IEffectRegistry.h"
#include "Shared/ThreadAnnotations.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/EffectCommandMutex.h"
#include "Shared/ZelmHandlers/ZelmHandlerFactory.h"

namespace OrvexFX {

class CIniFile;
class COrvexFXManager;
class CZelmHandler;

// The handlers of one effect, kept by the manager; the effect's handle
// points at them (ZelmContext::pHandlers) for the process entry points.
struct HandlerList {
    EffectHandlers handlers;
};

// It is the tuning executors' registry of effects (IEffectRegistry): they
// take its lock, then walk the effects or reach the handlers.
class CEffectsManager : public IEffectRegistry {
  public:
    // Created on first use.
    static CEffectsManager& Instance() {
        static CEffectsManager instance;
        return instance;
    }
    CEffectsManager();
    ~CEffectsManager() override;
    CEffectsManager(const CEffectsManager&) = delete;
    CEffectsManager& operator=(const CEffectsManager&) = delete;

    // Library entry points (the AELI record).
    static int32_t ZelmAudioEffectCreate(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                                         effect_handle_t* pHandle);
    static int32_t ZelmAudioEffectRelease(effect_handle_t handle);

    int32_t EffectCreate(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                         effect_handle_t* pHandle);
    int32_t EffectRelease(effect_handle_t handle);
    int32_t EffectGetDescriptor(const effect_uuid_t* uuid, effect_descriptor_t* pDescriptor);
    int32_t Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                    uint32_t* replySize, void* pReplyData);
    // Audio thread: no lock, no allocation, no text. Static: every handle
    // the framework holds was made by the manager, so the entry points do
    // not look it up. A null handle is counted and logged by the next
    // command. Process is inline in the entry points' file, its only caller.
    static inline int32_t Process(ZelmContext* pContext, audio_buffer_t* in,
                                  audio_buffer_t* out) noexcept;
    static int32_t ProcessReverse(ZelmContext* pContext, audio_buffer_t* in,
                                  audio_buffer_t* out) noexcept;

    // The handle that last went through process, if it is still alive;
    // otherwise the lowest-addressed live handle, or null.
    ZelmContext* GetLatestUsedContext();
    CAPOContainer* GetContainer() { return m_ApoContainer; }

    // IEffectRegistry.
    bool TryLock() override
        ZELM_TRY_ACQUIRE(true, EffectCommandMutex(), m_ApoContainer->ContainerMutex());
    void Lock() override ZELM_ACQUIRE(EffectCommandMutex(), m_ApoContainer->ContainerMutex());
    void Unlock() override ZELM_RELEASE(EffectCommandMutex(), m_ApoContainer->ContainerMutex());
    void ForEachEffect(const std::function<bool(ZelmContext*)>& visit) override;
    void WithLatestUsedEffect(const std::function<void(ZelmContext*)>& use) override;
    int32_t HandlerCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                           void* pCmdData) override;
    void CommandAllHandlers(uint32_t cmdCode) override;

    static const struct effect_interface_s s_EffectInterface;

  private:
    // Process while a handler wants to see process calls: the effect, then
    // every handler of the handle in order. Out of line, off the common path.
    __attribute__((noinline)) static int32_t ProcessWithHandlers(ZelmContext* pContext,
                                                                 audio_buffer_t* in,
                                                                 audio_buffer_t* out) noexcept;
    static void HandlerProcess(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out,
                               const EffectHandlers& handlers) noexcept;
    // A process call with a null handle: counted by the manager, built first
    // if need be.
    __attribute__((noinline, cold)) static int32_t NullHandleProcess() noexcept;
    int32_t CountNullProcess() noexcept;
    // Command threads: the errors the audio thread only counted, of the
    // manager and of the given effect (may be null).
    void ReportAudioPathErrors(ZelmContext* pContext) noexcept ZELM_REQUIRES_COMMAND_LOCK;
    void HandlerCreateEffect(ZelmContext* pContext, const effect_uuid_t* uuid, int32_t sessionId,
                             int32_t ioId, effect_handle_t* pHandle) ZELM_REQUIRES_COMMAND_LOCK;
    void HandlerReleaseEffect(ZelmContext* pContext) ZELM_REQUIRES_COMMAND_LOCK;
    // A preset load command: parsed outside the lock.
    int32_t PresetLoadCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                              void* pCmdData, uint32_t* replySize, void* pReplyData);
    void HandlerCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                        uint32_t* replySize, void* pReplyData) ZELM_REQUIRES_COMMAND_LOCK;

    // ---- Set once by the constructor, then only read ----
    CAPOContainer* m_ApoContainer;
    CIniFile* m_pConfFile = nullptr;
    COrvexFXManager* m_pEngineManager = nullptr;

    // ---- Command threads: create, release and command hold the effects'
    // command lock (EffectCommandMutex), which serialises them and every
    // effect's command-thread state ----
    std::map<ZelmContext*, HandlerList> m_mapHandlers ZELM_GUARDED_BY(EffectCommandMutex());
    uint32_t m_nReportedNullProcessCalls ZELM_GUARDED_BY(EffectCommandMutex()) = 0;
    // The effects made so far (ZelmContext::nSerial).
    uint64_t m_nCreatedEffects ZELM_GUARDED_BY(EffectCommandMutex()) = 0;

    // ---- Written by the audio thread, read by command threads ----
    // One per process, like the manager: the entry points store it without
    // looking the manager up.
    static inline std::atomic<ZelmContext*> s_pLatestUsedContext{nullptr};
    std::atomic<uint32_t> m_nNullProcessCalls{0};
};

}  // namespace OrvexFX

extern "C" {
int32_t ZelmAudioEffectGetDescriptor(const effect_uuid_t* uuid, effect_descriptor_t* pDescriptor);
int32_t ZelmAudio_process(effect_handle_t self, audio_buffer_t* in, audio_buffer_t* out);
int32_t ZelmAudio_processReverse(effect_handle_t self, audio_buffer_t* in, audio_buffer_t* out);
int32_t ZelmAudio_command(effect_handle_t self, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                          uint32_t* replySize, void* pReplyData);
int32_t ZelmAudio_getDescriptor(effect_handle_t self, effect_descriptor_t* pDescriptor);
}
