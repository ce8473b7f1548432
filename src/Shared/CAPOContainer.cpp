/*
 * Keeps the live effect handles in one process-wide map; each call locks only for itself, so a
 * caller needing an answer to stay true holds the recursive lock across calls.
 */
#include "Shared/CAPOContainer.h"

#include "Log/OrvexLog.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

CAPOContainer& CAPOContainer::Instance() {
    // Built during the manager's constructor at the latest, so it outlives the manager instance,
    // whose destructor still walks it.
    static CAPOContainer instance;
    return instance;
}

void CAPOContainer::AddAPO(ZelmContext* pContext) {
    ZLOGD("CAPOContainer::AddAPO Adding %p session id %d io handle %d",
          static_cast<void*>(pContext),
          pContext && pContext->pEffect ? pContext->pEffect->GetSessionId() : 0,
          pContext && pContext->pEffect ? pContext->pEffect->GetIoHandle() : 0);
    CLock lock(*this);
    if (m_mapAPO.count(pContext) != 0) {
        ZLOGE("m_mapAPO already contain effect %p", static_cast<void*>(pContext));
    } else {
        m_mapAPO[pContext] = pContext;
    }
}

void CAPOContainer::RemoveAPO(ZelmContext* pContext) {
    ZLOGD("CAPOContainer::RemoveAPO Remove %p", static_cast<void*>(pContext));
    CLock lock(*this);
    // Erasing an absent handle does nothing; the context itself is not freed here.
    m_mapAPO.erase(pContext);
}

bool CAPOContainer::ContainsAPO(ZelmContext* pContext) {
    CLock lock(*this);
    return m_mapAPO.count(pContext) != 0;
}

size_t CAPOContainer::GetAPOCount() {
    CLock lock(*this);
    return m_mapAPO.size();
}

ZelmContext* CAPOContainer::GetFirstAPO() {
    CLock lock(*this);
    // On an empty map begin() equals end() and must not be dereferenced.
    return m_mapAPO.empty() ? nullptr : m_mapAPO.begin()->second;
}

}  // namespace OrvexFX
