#include "Shared/CAPOContainer.h"

#include "Log/OrvexLog.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

void InitRecursiveSharedMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CAPOContainer& CAPOContainer::Instance() {
    static CAPOContainer instance;
    return instance;
}

CAPOContainer::CAPOContainer() {
    InitRecursiveSharedMutex(&m_mutex);
}

CAPOContainer::~CAPOContainer() {
    pthread_mutex_destroy(&m_mutex);
}

void CAPOContainer::AddAPO(ZelmContext* pContext) {
    ZLOGD("CAPOContainer::AddAPO Adding %p session id %d io handle %d",
          static_cast<void*>(pContext),
          pContext && pContext->pEffect ? pContext->pEffect->GetSessionId() : 0,
          pContext && pContext->pEffect ? pContext->pEffect->GetIoHandle() : 0);
    LockContainer();
    if (m_mapAPO.count(pContext) != 0) {
        ZLOGE("m_mapAPO already contain effect %p", static_cast<void*>(pContext));
    } else {
        try {
            m_mapAPO[pContext] = pContext;
        } catch (...) {
            UnLockContainer();  // out of memory: the caller undoes the creation
            throw;
        }
    }
    UnLockContainer();
}

void CAPOContainer::RemoveAPO(ZelmContext* pContext) {
    ZLOGD("CAPOContainer::RemoveAPO Remove %p", static_cast<void*>(pContext));
    LockContainer();
    m_mapAPO.erase(pContext);
    UnLockContainer();
}

bool CAPOContainer::ContainsAPO(ZelmContext* pContext) {
    LockContainer();
    bool found = m_mapAPO.count(pContext) != 0;
    UnLockContainer();
    return found;
}

size_t CAPOContainer::GetAPOCount() {
    LockContainer();
    size_t n = m_mapAPO.size();
    UnLockContainer();
    return n;
}

}  // namespace OrvexFX
