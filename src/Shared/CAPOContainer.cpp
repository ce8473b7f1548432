#include "Shared/CAPOContainer.h"

#include <algorithm>
#include <functional>

#include "Log/OrvexLog.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

CAPOContainer& CAPOContainer::Instance() {
    // Built during the manager's constructor at the latest, so it outlives the manager instance,
    // whose destructor still walks it.
    static CAPOContainer instance;
    return instance;
}

CAPOContainer::IterZelmContext CAPOContainer::Place(ZelmContext* pContext) {
    return std::lower_bound(m_vAPO.begin(), m_vAPO.end(), pContext, std::less<ZelmContext*>());
}

void CAPOContainer::AddAPO(ZelmContext* pContext) {
    ZLOGD("CAPOContainer::AddAPO Adding %p session id %d io handle %d",
          static_cast<void*>(pContext),
          pContext && pContext->pEffect ? pContext->pEffect->GetSessionId() : 0,
          pContext && pContext->pEffect ? pContext->pEffect->GetIoHandle() : 0);
    CLock lock(*this);
    IterZelmContext place = Place(pContext);
    if (place != m_vAPO.end() && *place == pContext) {
        ZLOGE("m_mapAPO already contain effect %p", static_cast<void*>(pContext));
    } else {
        m_vAPO.insert(place, pContext);
    }
}

void CAPOContainer::RemoveAPO(ZelmContext* pContext) {
    ZLOGD("CAPOContainer::RemoveAPO Remove %p", static_cast<void*>(pContext));
    CLock lock(*this);
    IterZelmContext place = Place(pContext);
    if (place != m_vAPO.end() && *place == pContext)
        m_vAPO.erase(place);
}

bool CAPOContainer::ContainsAPO(ZelmContext* pContext) {
    CLock lock(*this);
    IterZelmContext place = Place(pContext);
    return place != m_vAPO.end() && *place == pContext;
}

size_t CAPOContainer::GetAPOCount() {
    CLock lock(*this);
    return m_vAPO.size();
}

ZelmContext* CAPOContainer::GetFirstAPO() {
    CLock lock(*this);
    return m_vAPO.empty() ? nullptr : m_vAPO.front();
}

}  // namespace OrvexFX
