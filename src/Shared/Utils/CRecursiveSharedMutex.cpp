/*
 * Builds the mutex from an attribute object that is needed only until pthread_mutex_init returns
 * and is then destroyed.
 */
#include "Shared/Utils/CRecursiveSharedMutex.h"

namespace OrvexFX {

void InitRecursiveSharedMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

}  // namespace OrvexFX
