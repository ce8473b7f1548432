// The stream-type effect: processes nothing and only watches whether audio
// flows. Every process call is counted by the session-activity detector it
// shares with the other stream-type effects; its handler
// (CZelmStreamTypeHandler) owns the detector's reports and turns them into
// processing-state messages on the client pipe.
//
// Safe forms: the detector reports to the handler, never to an effect, so
// that no report reaches an effect that was released; the handler stops the
// detector before the last effect that counts into it goes. The detector's
// tick runs on the one tick thread of the library (ZelmTimer::Shared), not
// on a timer thread per effect.
#pragma once

#include <memory>

#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

class CProcessTimerState;
class IProcessStatusCallback;

class ZelmStreamTypeEffect : public ZelmEffectInterface {
  public:
    // Period of the stream-type detector: a stop is reported one to two
    // periods after the last process call.
    static constexpr uint32_t kActivityPeriodMs = 1000;

    ZelmStreamTypeEffect(const effect_descriptor_t* pDescriptor, int32_t sessionId,
                         int32_t ioHandle, CIniFile* pConfFile, COrvexFXManager* pEngineManager);
    ~ZelmStreamTypeEffect() override;

    int32_t Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                    uint32_t* replySize, void* pReplyData) override ZELM_REQUIRES_COMMAND_LOCK;
    // Only records the formats (blocks are copied with them): 0, or -1 for
    // a null configuration.
    int32_t Config(const effect_config_t* pConfig) override ZELM_REQUIRES_COMMAND_LOCK;
    int32_t Dump() override ZELM_REQUIRES_COMMAND_LOCK;
    // Whether the shared detector sees audio flowing through any
    // stream-type effect.
    bool IsProcessActive() override ZELM_REQUIRES_COMMAND_LOCK;
    int32_t GetSoundModeByAudioMode(int32_t audioMode) override;
    int32_t GetOutputModeByDevice(uint32_t device) override;

    // Command threads (the handler, under the manager's lock). A new
    // detector reporting to pReportTo (not owned; it outlives the detector),
    // started on the shared tick thread.
    void ResetAndStartTimer(IProcessStatusCallback* pReportTo) ZELM_REQUIRES_COMMAND_LOCK;
    // Shares the other effect's detector.
    void AssignTimer(const ZelmStreamTypeEffect& other) ZELM_REQUIRES_COMMAND_LOCK;
    const std::shared_ptr<CProcessTimerState>& GetProcessTimerState() const
        ZELM_REQUIRES_COMMAND_LOCK {
        return m_pProcessTimerState;
    }

  private:
    // Given by the handler on a command thread; the audio path holds its own
    // pointer to the detector (SetActivityDetector).
    std::shared_ptr<CProcessTimerState> m_pProcessTimerState ZELM_GUARDED_BY(EffectCommandMutex());
};

}  // namespace OrvexFX
