// A handler sees every effect of its kind from outside: creation, release,
// every process call (while it wants them) and every command after the
// effect has answered.
// Handlers are process-wide; all their operations but Process and
// ProcessReverse run under the effects manager's mutex (the effects'
// command lock).
#pragma once

#include <hardware/audio_effect.h>

#include <atomic>
#include <cstdint>

#include "Shared/ZelmEffects/EffectCommandMutex.h"

namespace OrvexFX {

class CIniFile;
struct ZelmContext;

class CZelmHandler {
  public:
    // Reads the primary io handle from the configuration (section
    // "PRIMARY_IOHANDLE", key "IO"); without it, the value an earlier handler
    // read, else the platform level's default.
    explicit CZelmHandler(const CIniFile& conf);
    virtual ~CZelmHandler();
    CZelmHandler(const CZelmHandler&) = delete;
    CZelmHandler& operator=(const CZelmHandler&) = delete;

    virtual void CreateEffect(ZelmContext* pContext, const effect_uuid_t* uuid, int32_t sessionId,
                              int32_t ioId,
                              effect_handle_t* pHandle) ZELM_REQUIRES_COMMAND_LOCK = 0;
    virtual void ReleaseEffect(ZelmContext* pContext) ZELM_REQUIRES_COMMAND_LOCK = 0;
    // Audio thread.
    virtual void Process(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) = 0;
    virtual void ProcessReverse(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out) = 0;
    virtual int32_t Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                            void* pCmdData, uint32_t* replySize,
                            void* pReplyData) ZELM_REQUIRES_COMMAND_LOCK = 0;

    int32_t GetPrimaryIoHandle() const { return m_nPrimaryIoHandle; }

    // Audio thread: whether any handler of the process wants to see process
    // calls now. While none does, the effects manager skips the handlers of
    // a block: their Process would do nothing.
    static bool AnyWantsProcessCalls() noexcept {
        return s_nWantingProcessCalls.load(std::memory_order_relaxed) != 0;
    }

  protected:
    // Whether this handler's Process has anything to do (true from
    // construction, so that a handler sees every call unless it says
    // otherwise). Construction or command threads.
    void WantProcessCalls(bool want) noexcept;

    int32_t m_nPrimaryIoHandle;

  private:
    bool m_bWantsProcessCalls = false;
    // Inline, so that the audio thread reads it without an indirection.
    static inline std::atomic<uint32_t> s_nWantingProcessCalls{0};
};

}  // namespace OrvexFX
