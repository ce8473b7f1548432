// The voice pre-processing effect: runs the engine on captured audio. Its
// modes follow the capture side: the input device selects the output mode,
// the audio source the sound mode. GET_CONFIG, the reverse-stream and
// feature codes and OFFLOAD are answered as the main effect answers them;
// commands it has no use for (the output device, the audio mode, volume,
// most custom codes) get a status reply 0.
#pragma once

#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

class ZelmVoiceEffect : public ZelmEffectInterface {
  public:
    ZelmVoiceEffect(const effect_descriptor_t* pDescriptor, int32_t sessionId, int32_t ioHandle,
                    CIniFile* pConfFile, COrvexFXManager* pEngineManager);
    ~ZelmVoiceEffect() override;

    int32_t Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                    uint32_t* replySize, void* pReplyData) override ZELM_REQUIRES_COMMAND_LOCK;
    // Audio source -> sound mode, input device -> output mode.
    int32_t GetSoundModeByAudioMode(int32_t audioSource) override;
    int32_t GetOutputModeByDevice(uint32_t inputDevice) override;

  protected:
    // For the proxy, which is built the same way: logName is the class name
    // of the construction's debug line.
    ZelmVoiceEffect(const char* logName, const effect_descriptor_t* pDescriptor, int32_t sessionId,
                    int32_t ioHandle, CIniFile* pConfFile, COrvexFXManager* pEngineManager);
    // The standard answers common to every effect type, then a custom code
    // through the command table's column of this effect; any other code
    // gets a status reply 0.
    int32_t AnswerOther(uint32_t cmdCode, uint32_t cmdSize, void* pCmdData, uint32_t* replySize,
                        void* pReplyData) ZELM_REQUIRES_COMMAND_LOCK;
};

}  // namespace OrvexFX
