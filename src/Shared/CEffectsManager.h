// The process-wide owner of every effect handle: creates, releases and
// describes effects and routes commands to them and to their handlers.
#pragma once

#include <hardware/audio_effect.h>
#include <pthread.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "Shared/ZelmContext.h"

namespace OrvexFX {

class CAPOContainer;
class CIniFile;
class COrvexFXManager;
class CZelmHandler;

class CEffectsManager {
  public:
    static CEffectsManager& Instance();
    CEffectsManager();
    ~CEffectsManager();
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
    // Audio thread: no lock.
    int32_t Process(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out);
    int32_t ProcessReverse(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out);

    // The handle that last went through process, if it is still alive;
    // otherwise the lowest-addressed live handle, or null.
    ZelmContext* GetLatestUsedContext();
    CAPOContainer* GetContainer() { return m_ApoContainer; }

    static const struct effect_interface_s s_EffectInterface;

  private:
    int32_t RunProcess(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out,
                       bool forward);
    void HandlerCreateEffect(ZelmContext* pContext, const effect_uuid_t* uuid, int32_t sessionId,
                             int32_t ioId, effect_handle_t* pHandle);
    void HandlerReleaseEffect(ZelmContext* pContext);
    void HandlerCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                        uint32_t* replySize, void* pReplyData);

    std::map<ZelmContext*, std::vector<std::shared_ptr<CZelmHandler>>> m_mapHandlers;
    pthread_mutex_t m_mutex;
    CAPOContainer* m_ApoContainer;
    std::atomic<ZelmContext*> m_pLatestUsedContext{nullptr};
    CIniFile* m_pConfFile = nullptr;
    COrvexFXManager* m_pEngineManager = nullptr;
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
