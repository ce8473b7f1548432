// A process-wide object made on first use whose place in the teardown order
// is taken earlier. The slot is a function-local static of its owner's
// choosing, made by a cheap call (no object yet): the object, made when it is
// first asked for, is destroyed with the slot, that is, after every static
// made after the slot, whenever the object itself came. So a manager that
// must reach it while it is torn down reserves the slot while it is built
// and leaves the object to its first use.
#pragma once

#include <atomic>

#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

template <typename T>
class OnFirstUse {
  public:
    OnFirstUse() = default;
    ~OnFirstUse() { delete m_pObject.exchange(nullptr, std::memory_order_acq_rel); }
    OnFirstUse(const OnFirstUse&) = delete;
    OnFirstUse& operator=(const OnFirstUse&) = delete;

    // The object, made by make() (which returns a new T) the first time; a
    // caller that comes meanwhile waits for it. make runs under the slot's
    // own lock: it must not wait on anything that takes this slot.
    template <typename Make>
    T& Get(Make make) {
        if (T* object = m_pObject.load(std::memory_order_acquire))
            return *object;
        ZelmLock lock(m_mutex);
        T* object = m_pObject.load(std::memory_order_relaxed);
        if (object == nullptr) {
            object = make();
            m_pObject.store(object, std::memory_order_release);
        }
        return *object;
    }
    // The object if it was made, else null (nothing is made).
    T* IfMade() const { return m_pObject.load(std::memory_order_acquire); }

  private:
    std::atomic<T*> m_pObject{nullptr};
    ZelmMutex m_mutex;
};

}  // namespace OrvexFX
