// A handler sees every effect of its kind from outside: creation, release,
// every process call and every command after the effect has answered.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>

namespace OrvexFX {

struct ZelmContext;

class CZelmHandler {
  public:
    virtual ~CZelmHandler() = default;
    virtual void CreateEffect(ZelmContext* pContext, const effect_uuid_t* uuid, int32_t sessionId,
                              int32_t ioId, effect_handle_t* pHandle) = 0;
    virtual void ReleaseEffect(ZelmContext* pContext) = 0;
    // Audio thread.
    virtual void Process(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) = 0;
    virtual void ProcessReverse(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) = 0;
    virtual int32_t Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                            void* pCmdData, uint32_t* replySize, void* pReplyData) = 0;
};

}  // namespace OrvexFX
