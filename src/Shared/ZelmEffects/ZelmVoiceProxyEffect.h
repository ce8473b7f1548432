// The voice proxy: the effect the control application addresses on the
// capture side. It processes nothing (blocks are copied) and keeps no
// parameters of its own; its handler passes every command but the preset
// loads on to the voice effects, which share its preset set (and so apply
// a load through the set, once).
//
// The standard queries are answered as the voice effect answers them:
// GET_CONFIG gives the formats recorded, GET_PARAM reads the shared presets
// at the proxy's own modes. No host routes the proxy, so it has none: the
// header comes back with status -1 (a pair's value is read with
// SL_CMD_ORVEXFX_PRESET_GET_PARAMETER). SET_PARAM refuses a record the
// voice effects refuse.
//
// Safe form: EFFECT_CMD_SET_CONFIG is answered 0 as the proxy always did,
// but its formats are recorded, so that the copy and the recorder size
// blocks by the capture format (a mono buffer read with the default stereo
// layout would be read and written past its end); a block is copied for
// the smaller of its two frame counts.
#pragma once

#include "Shared/ZelmEffects/ZelmVoiceEffect.h"

namespace OrvexFX {

class ZelmVoiceProxyEffect : public ZelmVoiceEffect {
  public:
    ZelmVoiceProxyEffect(const effect_descriptor_t* pDescriptor, int32_t sessionId,
                         int32_t ioHandle, CIniFile* pConfFile, COrvexFXManager* pEngineManager);
    ~ZelmVoiceProxyEffect() override;

    int32_t Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                    uint32_t* replySize, void* pReplyData) override ZELM_REQUIRES_COMMAND_LOCK;
    // Audio thread: copies input to output (nothing when they are the same
    // buffer); -1 for null buffers or a size that does not fit.
    int32_t ProcessAlg(ZelmContext* pContext, audio_buffer_t* pIn,
                       audio_buffer_t* pOut) noexcept override;
    // Parameters reach the voice effects, not the proxy: accepted, ignored.
    bool SetParameter(uint32_t id, double value, int32_t om, int32_t sm,
                      uint32_t mask) override ZELM_REQUIRES_COMMAND_LOCK;
    bool SetParametersArray(uint32_t count, const uint32_t* pIds, const double* pValues, int32_t om,
                            int32_t sm, uint32_t mask) override ZELM_REQUIRES_COMMAND_LOCK;
    using ZelmVoiceEffect::SetParametersArray;
};

}  // namespace OrvexFX
