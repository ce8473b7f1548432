#include "Shared/IPC/CProcessTimerState.h"

#include <utility>

#include "Log/OrvexLog.h"
#include "Shared/IPC/IProcessStatusCallback.h"

namespace OrvexFX {

CProcessTimerState::CProcessTimerState(IProcessStatusCallback* pCallback, uint32_t nPeriodMs,
                                       std::shared_ptr<ZelmTimer> pTimer)
    : m_period(std::chrono::milliseconds(nPeriodMs)),
      m_pCallback(pCallback),
      m_pTimer(std::move(pTimer)) {
    if (m_pTimer != nullptr)
        m_pTimer->Add(this);
}

CProcessTimerState::~CProcessTimerState() {
    ZLOGD("CProcessTimerState::~CProcessTimerState() %p", static_cast<void*>(this));
    Stop();
}

void CProcessTimerState::Stop() {
    if (m_bStopped.exchange(true))
        return;
    if (m_pTimer != nullptr)
        m_pTimer->Remove(this);
}

void CProcessTimerState::BindStartFlag(std::atomic<uint32_t>* pWord, uint32_t idleBit) noexcept {
    if (pWord == nullptr) {
        pWord = &m_nOwnFlags;
        idleBit = 1;
    }
    // The flag moves to the new word as it stands (the tick thread may be
    // looking at the old one; a start flagged in between is flagged again).
    std::atomic<uint32_t>* old = m_pFlagWord.load(std::memory_order_acquire);
    const bool idle = (old->load(std::memory_order_acquire) & m_nIdleBit.load()) != 0;
    if (idle)
        pWord->fetch_or(idleBit, std::memory_order_acq_rel);
    else
        pWord->fetch_and(~idleBit, std::memory_order_acq_rel);
    m_nIdleBit.store(idleBit, std::memory_order_relaxed);
    m_pFlagWord.store(pWord, std::memory_order_release);
}

// Out of line: the edge is rare and the steady path stays small.
__attribute__((noinline)) void CProcessTimerState::FlagStart() noexcept {
    const uint32_t bit = m_nIdleBit.load(std::memory_order_relaxed);
    std::atomic<uint32_t>* word = m_pFlagWord.load(std::memory_order_acquire);
    if ((word->fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0 && m_pTimer != nullptr)
        m_pTimer->Wake();
}

ZelmTimer::Clock::time_point CProcessTimerState::OnTick(ZelmTimer::Clock::time_point now) {
    constexpr auto kIdle = ZelmTimer::Clock::time_point::max();
    if (!m_bProcessing.load(std::memory_order_relaxed)) {
        if (!IsStartFlagged(std::memory_order_acquire))
            return kIdle;
        m_nLastCount = m_nProcessCount.load(std::memory_order_relaxed);
        m_due = now + m_period;
        m_bProcessing.store(true, std::memory_order_relaxed);
        ZLOGD("CProcessTimerState Start processing %p", static_cast<void*>(this));
        if (m_pCallback != nullptr)
            m_pCallback->ProcessStarted();
        return m_due;
    }
    if (now < m_due)
        return m_due;
    const uint32_t count = m_nProcessCount.load(std::memory_order_relaxed);
    if (count != m_nLastCount) {
        m_nLastCount = count;
        m_due = now + m_period;
        return m_due;
    }
    // A whole period without a call. The flag is cleared before the count is
    // read again, so a call that lands in between either shows in the count
    // (still processing) or finds the flag clear and flags a new start.
    const uint32_t bit = m_nIdleBit.load(std::memory_order_relaxed);
    std::atomic<uint32_t>* word = m_pFlagWord.load(std::memory_order_acquire);
    word->fetch_or(bit, std::memory_order_seq_cst);
    const uint32_t again = m_nProcessCount.load(std::memory_order_seq_cst);
    if (again != count) {
        word->fetch_and(~bit, std::memory_order_relaxed);
        m_nLastCount = again;
        m_due = now + m_period;
        return m_due;
    }
    m_bProcessing.store(false, std::memory_order_relaxed);
    ZLOGD("CProcessTimerState Stop processing %p", static_cast<void*>(this));
    if (m_pCallback != nullptr)
        m_pCallback->ProcessStopped();
    return kIdle;
}

}  // namespace OrvexFX
