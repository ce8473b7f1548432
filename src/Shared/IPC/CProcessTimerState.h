// Session activity detector: infers from an effect's process calls whether
// audio flows through it, and reports the transitions to its callback.
//
// Audio thread: OnProcess only counts and flags a start (relaxed atomics;
// the start flag taken with an atomic exchange, so only one caller sees the
// idle-to-processing edge and wakes the tick thread, once). The steady path
// is an increment, a load and a branch: no lock, no allocation, no system
// call.
//
// Tick thread (ZelmTimer): turns the flag and the counts into transitions.
// A start is reported on the pass the wake-up brings, right after the first
// block; a stop on the first pass that finds no process call during a whole
// period, so between one and two periods after the last call. Only the tick
// thread reports, so no transition is reported twice.
//
// Stop (also run by the destructor) unregisters from the timer and returns
// once no callback runs or will run: the owner stops its detector before it
// goes. Nothing is reported on Stop. Because Stop waits for a running
// callback, a callback never takes a lock that a thread stopping a detector
// may hold (the manager's mutex): it hands its news on (the client pipe's
// queue) instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Shared/ZelmTimer/ZelmTimer.h"

namespace OrvexFX {

class IProcessStatusCallback;

class CProcessTimerState final : public ZelmTimer::IClient {
  public:
    // Registers with the timer at once. pCallback is not owned.
    CProcessTimerState(IProcessStatusCallback* pCallback, uint32_t nPeriodMs,
                       std::shared_ptr<ZelmTimer> pTimer = ZelmTimer::Shared());
    ~CProcessTimerState() override;
    CProcessTimerState(const CProcessTimerState&) = delete;
    CProcessTimerState& operator=(const CProcessTimerState&) = delete;

    // Audio thread: one process call.
    void OnProcess() noexcept {
        m_nProcessCount.fetch_add(1, std::memory_order_relaxed);
        if (!m_bStartFlag.load(std::memory_order_relaxed))
            FlagStart();
    }

    // Whether the last reported transition was a start.
    bool IsProcessing() const { return m_bProcessing.load(std::memory_order_relaxed); }
    void Stop();

    ZelmTimer::Clock::time_point OnTick(ZelmTimer::Clock::time_point now) override;

  private:
    void FlagStart() noexcept;

    // Written by the audio thread, read (and the flag cleared) by the tick
    // thread.
    std::atomic<uint32_t> m_nProcessCount{0};
    std::atomic<bool> m_bStartFlag{false};
    std::atomic<bool> m_bProcessing{false};
    // Tick thread only.
    uint32_t m_nLastCount = 0;
    ZelmTimer::Clock::time_point m_due{};
    const ZelmTimer::Clock::duration m_period;
    IProcessStatusCallback* const m_pCallback;
    std::atomic<bool> m_bStopped{false};
    const std::shared_ptr<ZelmTimer> m_pTimer;
};

}  // namespace OrvexFX
