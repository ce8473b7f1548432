// Registry of the live effect handles, walked (under its lock) by whoever
// must reach every effect. Iteration is in increasing handle address.
#pragma once

#include <cstddef>
#include <map>
#include <type_traits>
#include <utility>

#include "Shared/ThreadAnnotations.h"
#include "Shared/Utils/CRecursiveSharedMutex.h"
#include "Shared/ZelmContext.h"

namespace OrvexFX {

class CAPOContainer {
  public:
    using IterZelmContext = std::map<ZelmContext*, ZelmContext*>::iterator;

    // Holds the container lock for its scope.
    class ZELM_SCOPED_CAPABILITY CLock {
      public:
        explicit CLock(CAPOContainer& container) ZELM_ACQUIRE(container.m_mutex)
            : m_rContainer(container) {
            m_rContainer.LockContainer();
        }
        ~CLock() ZELM_RELEASE() { m_rContainer.UnLockContainer(); }
        CLock(const CLock&) = delete;
        CLock& operator=(const CLock&) = delete;

      private:
        CAPOContainer& m_rContainer;
    };

    static CAPOContainer& Instance();
    CAPOContainer() = default;
    CAPOContainer(const CAPOContainer&) = delete;
    CAPOContainer& operator=(const CAPOContainer&) = delete;

    // These take the lock themselves; the lock is recursive, so a walker that
    // holds it may call them.
    void AddAPO(ZelmContext* pContext);
    void RemoveAPO(ZelmContext* pContext);
    bool ContainsAPO(ZelmContext* pContext);
    size_t GetAPOCount();
    // The first handle (lowest address), or null when empty.
    ZelmContext* GetFirstAPO();

    // Calls visit(handle) for every handle in address order with the lock
    // held for the whole walk. A visitor that returns bool stops the walk by
    // returning false. It may remove the handle it is given, no other.
    template <class Visit>
    void ForEach(Visit&& visit) {
        CLock lock(*this);
        for (IterZelmContext it = m_mapAPO.begin(); it != m_mapAPO.end();) {
            ZelmContext* pContext = it->second;
            ++it;
            if constexpr (std::is_same_v<decltype(visit(pContext)), bool>) {
                if (!visit(pContext))
                    break;
            } else {
                visit(pContext);
            }
        }
    }

    // Manual walks hold LockContainer from begin to end.
    IterZelmContext GetAPOIterBegin() ZELM_REQUIRES(m_mutex) { return m_mapAPO.begin(); }
    IterZelmContext GetAPOIterEnd() ZELM_REQUIRES(m_mutex) { return m_mapAPO.end(); }
    void LockContainer() ZELM_ACQUIRE(m_mutex) { m_mutex.Lock(); }
    void UnLockContainer() ZELM_RELEASE(m_mutex) { m_mutex.Unlock(); }
    // The container lock, as the analysis names it in its callers' annotations.
    CRecursiveSharedMutex& ContainerMutex() ZELM_RETURN_CAPABILITY(m_mutex) { return m_mutex; }

  private:
    std::map<ZelmContext*, ZelmContext*> m_mapAPO ZELM_GUARDED_BY(m_mutex);
    CRecursiveSharedMutex m_mutex;
};

}  // namespace OrvexFX
