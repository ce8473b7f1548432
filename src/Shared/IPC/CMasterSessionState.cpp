/*
 * Relays the detector's start and stop reports to the given callback; with a null callback the
 * transitions are dropped.
 */
#include "Shared/IPC/CMasterSessionState.h"

#include <utility>

namespace OrvexFX {

CMasterSessionState::CMasterSessionState(IProcessStatusCallback* pCallback, uint32_t nPeriodMs,
                                         std::shared_ptr<ZelmTimer> pTimer)
    : m_pCallback(pCallback), m_state(this, nPeriodMs, std::move(pTimer)) {}

CMasterSessionState::~CMasterSessionState() {
    // Stopped while this object is still whole, because the detector reports to it through the
    // pointer passed at construction.
    m_state.Stop();
}

void CMasterSessionState::ProcessStarted() {
    if (m_pCallback != nullptr)
        m_pCallback->ProcessStarted();
}

void CMasterSessionState::ProcessStopped() {
    if (m_pCallback != nullptr)
        m_pCallback->ProcessStopped();
}

}  // namespace OrvexFX
