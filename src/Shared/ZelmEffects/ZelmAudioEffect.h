// The main post-processing effect.
#pragma once

#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

class ZelmAudioEffect : public ZelmEffectInterface {
  public:
    ZelmAudioEffect(const effect_descriptor_t* pDescriptor, int32_t sessionId, int32_t ioHandle,
                    CIniFile* pConfFile, COrvexFXManager* pEngineManager);
    ~ZelmAudioEffect() override;

    // 1 when the block could not be processed, 0 otherwise.
    int32_t Process(ZelmContext* pContext, audio_buffer_t* pIn,
                    audio_buffer_t* pOut) noexcept override;
    // The base's engine step, final so that Process reaches the engine
    // without a virtual call. (An effect with a step of its own, such as a
    // copy-only one, derives from ZelmEffectInterface.)
    int32_t ProcessAlg(ZelmContext* pContext, audio_buffer_t* pIn,
                       audio_buffer_t* pOut) noexcept final;
    int32_t GetSoundModeByAudioMode(int32_t audioMode) override;
    int32_t GetOutputModeByDevice(uint32_t device) override;
};

}  // namespace OrvexFX
