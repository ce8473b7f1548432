// The handler of the stream-type effects: they share one session-activity
// detector, whose reports come here (never to an effect, which may be gone)
// and go out as processing-state messages on the client pipe.
//
// Reports run on the library's tick thread. They take no lock: they only
// post to the client pipe's lock-free ring, whose pump hands them to the
// pipe's worker. The detector is stopped (no report runs or will run)
// before the last effect that counts into it is released, and the release
// of that effect sends "not processing".
#pragma once

#include <map>
#include <memory>

#include "Shared/IPC/IProcessStatusCallback.h"
#include "Shared/ZelmHandlers/ZelmHandlerFactory.h"

namespace OrvexFX {

class CZelmStreamTypeHandler : public CZelmHandler, public IProcessStatusCallback {
  public:
    explicit CZelmStreamTypeHandler(const CIniFile& conf);
    ~CZelmStreamTypeHandler() override;

    void CreateEffect(ZelmContext* pContext, const effect_uuid_t* uuid, int32_t sessionId,
                      int32_t ioId, effect_handle_t* pHandle) override ZELM_REQUIRES_COMMAND_LOCK;
    void ReleaseEffect(ZelmContext* pContext) override ZELM_REQUIRES_COMMAND_LOCK;
    void Process(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) override;
    void ProcessReverse(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) override;
    int32_t Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                    uint32_t* replySize, void* pReplyData) override ZELM_REQUIRES_COMMAND_LOCK;

    // Tick thread: the shared detector's reports.
    void ProcessStarted() override;
    void ProcessStopped() override;

    const std::map<ZelmContext*, ZelmContext*>& GetEffects() const {
        return m_mapOutputSessionProcessingAPO;
    }

  private:
    std::map<ZelmContext*, ZelmContext*> m_mapOutputSessionProcessingAPO;
};

class CZelmStreamTypeHandlerBuilder : public CZelmHandlerBuilder {
  public:
    // The process-wide handler for the stream-type effects.
    std::shared_ptr<CZelmHandler> HandlerCreate(ZelmContext* pContext) override;
};

}  // namespace OrvexFX
