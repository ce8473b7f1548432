// The lock every part of the library uses: a recursive, process-shared
// pthread mutex, as a capability the clang analysis can name.
#pragma once

#include <pthread.h>

#include "Shared/ThreadAnnotations.h"

namespace OrvexFX {

// Makes a recursive, process-shared mutex, as every lock of this library is.
void InitRecursiveSharedMutex(pthread_mutex_t* mutex);

class ZELM_CAPABILITY("mutex") CRecursiveSharedMutex {
  public:
    CRecursiveSharedMutex() { InitRecursiveSharedMutex(&m_mutex); }
    ~CRecursiveSharedMutex() { pthread_mutex_destroy(&m_mutex); }
    CRecursiveSharedMutex(const CRecursiveSharedMutex&) = delete;
    CRecursiveSharedMutex& operator=(const CRecursiveSharedMutex&) = delete;
    void Lock() ZELM_ACQUIRE() { pthread_mutex_lock(&m_mutex); }
    void Unlock() ZELM_RELEASE() { pthread_mutex_unlock(&m_mutex); }
    bool TryLock() ZELM_THREAD_ATTR(try_acquire_capability(true)) {
        return pthread_mutex_trylock(&m_mutex) == 0;
    }

  private:
    pthread_mutex_t m_mutex;
};

// Holds a CRecursiveSharedMutex for its scope.
class ZELM_SCOPED_CAPABILITY CRecursiveSharedMutexLock {
  public:
    explicit CRecursiveSharedMutexLock(CRecursiveSharedMutex& mutex) ZELM_ACQUIRE(mutex)
        : m_rMutex(mutex) {
        m_rMutex.Lock();
    }
    ~CRecursiveSharedMutexLock() ZELM_RELEASE() { m_rMutex.Unlock(); }
    CRecursiveSharedMutexLock(const CRecursiveSharedMutexLock&) = delete;
    CRecursiveSharedMutexLock& operator=(const CRecursiveSharedMutexLock&) = delete;

  private:
    CRecursiveSharedMutex& m_rMutex;
};

}  // namespace OrvexFX
