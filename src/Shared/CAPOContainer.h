// Registry of the live effect handles, walked (under its lock) by whoever
// must reach every effect. Iteration is in increasing handle address.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <map>

#include "Shared/ZelmContext.h"

namespace OrvexFX {

class CAPOContainer {
  public:
    using IterZelmContext = std::map<ZelmContext*, ZelmContext*>::iterator;

    static CAPOContainer& Instance();
    CAPOContainer();
    ~CAPOContainer();
    CAPOContainer(const CAPOContainer&) = delete;
    CAPOContainer& operator=(const CAPOContainer&) = delete;

    void AddAPO(ZelmContext* pContext);
    void RemoveAPO(ZelmContext* pContext);
    bool ContainsAPO(ZelmContext* pContext);
    size_t GetAPOCount();
    // Walkers hold LockContainer for the whole walk.
    IterZelmContext GetAPOIterBegin() { return m_mapAPO.begin(); }
    IterZelmContext GetAPOIterEnd() { return m_mapAPO.end(); }
    void LockContainer() { pthread_mutex_lock(&m_mutex); }
    void UnLockContainer() { pthread_mutex_unlock(&m_mutex); }

  private:
    std::map<ZelmContext*, ZelmContext*> m_mapAPO;
    pthread_mutex_t m_mutex;
};

// Makes a recursive, process-shared mutex, as every lock of this library is.
void InitRecursiveSharedMutex(pthread_mutex_t* mutex);

}  // namespace OrvexFX
