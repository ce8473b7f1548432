// The standard mutexes as capabilities the clang analysis can name
// (libstdc++'s carry no annotations), with their scoped locks. Every lock
// of the library is one of these or CRecursiveSharedMutex, so that the
// state each guards can say so (ZELM_GUARDED_BY) and the tsan stage (clang) checks
// every access.
#pragma once

#include <mutex>

#include "Shared/ThreadAnnotations.h"

namespace OrvexFX {

template <typename Native>
class ZELM_CAPABILITY("mutex") BasicZelmMutex {
  public:
    BasicZelmMutex() = default;
    BasicZelmMutex(const BasicZelmMutex&) = delete;
    BasicZelmMutex& operator=(const BasicZelmMutex&) = delete;

    void lock() ZELM_ACQUIRE() { m_native.lock(); }
    void unlock() ZELM_RELEASE() { m_native.unlock(); }
    bool try_lock() ZELM_TRY_ACQUIRE(true) { return m_native.try_lock(); }
    // For a condition variable, which releases and takes the lock again
    // inside its wait (the analysis sees the lock held throughout).
    Native& native() noexcept { return m_native; }

  private:
    Native m_native;
};

using ZelmMutex = BasicZelmMutex<std::mutex>;
using ZelmRecursiveMutex = BasicZelmMutex<std::recursive_mutex>;

// Holds a ZelmMutex (or a recursive one) for its scope.
template <typename Mutex>
class ZELM_SCOPED_CAPABILITY BasicZelmLock {
  public:
    explicit BasicZelmLock(Mutex& mutex) ZELM_ACQUIRE(mutex) : m_rMutex(mutex) { m_rMutex.lock(); }
    ~BasicZelmLock() ZELM_RELEASE() { m_rMutex.unlock(); }
    BasicZelmLock(const BasicZelmLock&) = delete;
    BasicZelmLock& operator=(const BasicZelmLock&) = delete;

  private:
    Mutex& m_rMutex;
};

using ZelmLock = BasicZelmLock<ZelmMutex>;
using ZelmRecursiveLock = BasicZelmLock<ZelmRecursiveMutex>;

// A std::unique_lock over a ZelmMutex, for the waits of a condition
// variable (native()), and for scopes that let the lock go early.
class ZELM_SCOPED_CAPABILITY ZelmUniqueLock {
  public:
    explicit ZelmUniqueLock(ZelmMutex& mutex) ZELM_ACQUIRE(mutex) : m_lock(mutex.native()) {}
    ~ZelmUniqueLock() ZELM_RELEASE() {}
    ZelmUniqueLock(const ZelmUniqueLock&) = delete;
    ZelmUniqueLock& operator=(const ZelmUniqueLock&) = delete;

    void lock() ZELM_ACQUIRE() { m_lock.lock(); }
    void unlock() ZELM_RELEASE() { m_lock.unlock(); }
    std::unique_lock<std::mutex>& native() noexcept { return m_lock; }

  private:
    std::unique_lock<std::mutex> m_lock;
};

}  // namespace OrvexFX
