// The main post-processing effect.
#pragma once

#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

class ZelmAudioEffect : public ZelmEffectInterface {
  public:
    ZelmAudioEffect(const effect_descriptor_t* pDescriptor, int32_t sessionId, int32_t ioHandle,
                    CIniFile* pConfFile, COrvexFXManager* pEngineManager);
    ~ZelmAudioEffect() override;

    // 1 when the block could not be processed, 0 otherwise. Final: the
    // entry point runs the same path inline (InlineAudioPath).
    int32_t Process(ZelmContext* pContext, audio_buffer_t* pIn,
                    audio_buffer_t* pOut) noexcept final;
    EffectAudioPath* InlineAudioPath() noexcept final { return &m_AudioPath; }
    // The base's engine step, final so that Process reaches the engine
    // without a virtual call. (An effect with a step of its own, such as a
    // copy-only one, derives from ZelmEffectInterface.)
    int32_t ProcessAlg(ZelmContext* pContext, audio_buffer_t* pIn,
                       audio_buffer_t* pOut) noexcept final;
    int32_t GetSoundModeByAudioMode(int32_t audioMode) override;
    int32_t GetOutputModeByDevice(uint32_t device) override;

    // A command answered by another effect of the handler, replayed on this
    // slave as the command table's facts say (ZELM_COMMAND_FACTS): the reply
    // holds that effect's answer. Codes a slave keeps out of give 0. A full
    // replay answers into a scratch reply, so the caller reads the answer of
    // the effect it addressed.
    virtual int32_t SlaveCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                                 void* pCmdData, uint32_t* replySize,
                                 void* pReplyData) ZELM_REQUIRES_COMMAND_LOCK;
    // The status the loading effect wrote (-1 when the reply holds none).
    // The load itself reached this effect already: every effect sharing the
    // preset set applies a load once, when the set takes it.
    virtual int32_t SlaveEffectSlCmdLoadPresetFromFile(uint32_t cmdSize, void* pCmdData,
                                                       uint32_t* replySize, void* pReplyData);
    virtual int32_t SlaveEffectSlCmdLoadPresetFromBuffer(uint32_t cmdSize, void* pCmdData,
                                                         uint32_t* replySize, void* pReplyData);
    // A one-byte reply that says false becomes this effect's answer.
    virtual int32_t SlaveEffectSlCmdIsAnyAlgEnabled(uint32_t cmdSize, void* pCmdData,
                                                    uint32_t* replySize, void* pReplyData);

  private:
    int32_t ReplayCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                          uint32_t* replySize, void* pReplyData) ZELM_REQUIRES_COMMAND_LOCK;
    // The status word of a reply, false when the reply holds none.
    static bool ReadReplyStatus(const uint32_t* replySize, const void* pReplyData, int32_t& status);
};

}  // namespace OrvexFX
