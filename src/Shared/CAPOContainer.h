// Registry of the live effect handles, walked (under its lock) by whoever
// must reach every effect. Iteration is in increasing handle address. The
// handles are kept sorted in one block: registering one costs no allocation
// of its own.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "Shared/ThreadAnnotations.h"
#include "Shared/Utils/CRecursiveSharedMutex.h"
#include "Shared/ZelmContext.h"

namespace OrvexFX {

class CAPOContainer {
  public:
    using IterZelmContext = std::vector<ZelmContext*>::iterator;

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
        for (size_t i = 0; i < m_vAPO.size();) {
            ZelmContext* pContext = m_vAPO[i];
            bool go = true;
            if constexpr (std::is_same_v<decltype(visit(pContext)), bool>)
                go = visit(pContext);
            else
                visit(pContext);
            // A visitor that removed its handle left the next one in its place.
            if (i < m_vAPO.size() && m_vAPO[i] == pContext)
                ++i;
            if (!go)
                break;
        }
    }

    // Manual walks hold LockContainer from begin to end.
    IterZelmContext GetAPOIterBegin() ZELM_REQUIRES(m_mutex) { return m_vAPO.begin(); }
    IterZelmContext GetAPOIterEnd() ZELM_REQUIRES(m_mutex) { return m_vAPO.end(); }
    void LockContainer() ZELM_ACQUIRE(m_mutex) { m_mutex.Lock(); }
    void UnLockContainer() ZELM_RELEASE(m_mutex) { m_mutex.Unlock(); }
    // The container lock, as the analysis names it in its callers' annotations.
    CRecursiveSharedMutex& ContainerMutex() ZELM_RETURN_CAPABILITY(m_mutex) { return m_mutex; }

  private:
    // Where pContext is or would go.
    IterZelmContext Place(ZelmContext* pContext) ZELM_REQUIRES(m_mutex);

    std::vector<ZelmContext*> m_vAPO ZELM_GUARDED_BY(m_mutex);
    CRecursiveSharedMutex m_mutex;
};

}  // namespace OrvexFX
