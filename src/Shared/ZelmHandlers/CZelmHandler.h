// A handler sees every effect of its kind from outside: creation, release,
// every process call and every command after the effect has answered.
// Handlers are process-wide; all their operations but Process and
// ProcessReverse run under the effects manager's mutex.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>

namespace OrvexFX {

class CIniFile;
struct ZelmContext;

class CZelmHandler {
  public:
    // Reads the primary io handle from the configuration (section
    // "PRIMARY_IOHANDLE", key "IO"); without it, the value an earlier handler
    // read, else the platform level's default.
    explicit CZelmHandler(const CIniFile& conf);
    virtual ~CZelmHandler() = default;
    CZelmHandler(const CZelmHandler&) = delete;
    CZelmHandler& operator=(const CZelmHandler&) = delete;

    virtual void CreateEffect(ZelmContext* pContext, const effect_uuid_t* uuid, int32_t sessionId,
                              int32_t ioId, effect_handle_t* pHandle) = 0;
    virtual void ReleaseEffect(ZelmContext* pContext) = 0;
    // Audio thread.
    virtual void Process(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) = 0;
    virtual void ProcessReverse(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) = 0;
    virtual int32_t Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                            void* pCmdData, uint32_t* replySize, void* pReplyData) = 0;

    int32_t GetPrimaryIoHandle() const { return m_nPrimaryIoHandle; }

  protected:
    int32_t m_nPrimaryIoHandle;
};

}  // namespace OrvexFX
