// Session activity detector: infers from an effect's process calls whether
// audio flows through it, and reports the transitions to its callback.
//
// Audio thread: OnProcess only counts and flags a start (relaxed atomics;
// the start flag taken with one atomic read-modify-write, so only one caller
// sees the idle-to-processing edge and wakes the tick thread, once). The
// steady path is an increment, a load and a branch: no lock, no allocation,
// no system call. An audio path that owns its detector keeps the flag in its
// own word of things to do (BindStartFlag) and pays only the increment.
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
        CheckStart();
    }
    // Audio thread: the second half of OnProcess, for a caller that counts
    // into ProcessCounter itself.
    void CheckStart() noexcept {
        if ((m_pFlagWord.load(std::memory_order_acquire)->load(std::memory_order_relaxed) &
             m_nIdleBit.load(std::memory_order_relaxed)) != 0)
            FlagStart();
    }
    std::atomic<uint32_t>& ProcessCounter() noexcept { return m_nProcessCount; }

    // Keeps the start flag in a word of the caller's, as bit `idleBit` (set
    // while no start is flagged), so that an audio path tests its idle
    // state with the other things it tests in one load. Call once, before
    // the first process call, from the owner of both: the word must outlive
    // every tick (Stop first) or be unbound (null: the detector's own word
    // again). With the word bound, the audio path counts into
    // ProcessCounter and calls CheckStart only while the bit is set.
    void BindStartFlag(std::atomic<uint32_t>* pWord, uint32_t idleBit) noexcept;

    // Whether the last reported transition was a start.
    bool IsProcessing() const { return m_bProcessing.load(std::memory_order_relaxed); }
    void Stop();

    ZelmTimer::Clock::time_point OnTick(ZelmTimer::Clock::time_point now) override;

  private:
    void FlagStart() noexcept;

    // The start flag, set by the audio thread and cleared by the tick
    // thread: flagged while m_nIdleBit of the word is clear. The word is
    // m_nOwnFlags unless BindStartFlag gave another.
    bool IsStartFlagged(std::memory_order order) const noexcept {
        return (m_pFlagWord.load(std::memory_order_acquire)->load(order) &
                m_nIdleBit.load(std::memory_order_relaxed)) == 0;
    }

    // Written by the audio thread, read (and the flag cleared) by the tick
    // thread.
    std::atomic<uint32_t> m_nProcessCount{0};
    std::atomic<uint32_t> m_nOwnFlags{1};
    std::atomic<std::atomic<uint32_t>*> m_pFlagWord{&m_nOwnFlags};
    std::atomic<uint32_t> m_nIdleBit{1};  // written before the word is published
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
