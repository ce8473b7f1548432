// The activity tracker of a main effect: a detector (CProcessTimerState) on
// the process-wide tick thread that reports to this object, which forwards
// each transition to the callback it was given.
//
// No timer per effect: the detector schedules its own passes on the one
// shared tick thread (500 ms period), so a stop is reported 0.5 to 1 s
// after the last process call. Callbacks run on that thread.
#pragma once

#include <cstdint>
#include <memory>

#include "Shared/IPC/CProcessTimerState.h"
#include "Shared/IPC/IProcessStatusCallback.h"

namespace OrvexFX {

class CMasterSessionState final : public IProcessStatusCallback {
  public:
    static constexpr uint32_t kPeriodMs = 500;

    // pCallback is not owned and must outlive Stop (or this object).
    explicit CMasterSessionState(IProcessStatusCallback* pCallback, uint32_t nPeriodMs = kPeriodMs,
                                 std::shared_ptr<ZelmTimer> pTimer = ZelmTimer::Shared());
    ~CMasterSessionState() override;
    CMasterSessionState(const CMasterSessionState&) = delete;
    CMasterSessionState& operator=(const CMasterSessionState&) = delete;

    // Audio thread: one process call (see CProcessTimerState::OnProcess).
    void OnProcess() noexcept { m_state.OnProcess(); }
    bool IsProcessActive() const { return m_state.IsProcessing(); }
    // Returns once no callback runs or will run.
    void Stop() { m_state.Stop(); }
    // The detector itself, for an audio path that counts into a
    // CProcessTimerState directly.
    CProcessTimerState& Detector() { return m_state; }

    void ProcessStarted() override;
    void ProcessStopped() override;

  private:
    IProcessStatusCallback* const m_pCallback;
    CProcessTimerState m_state;  // last: registers with the timer at once
};

}  // namespace OrvexFX
