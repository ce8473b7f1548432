/*
 * Blocks three signals in the calling thread while the object lives, then puts the saved mask
 * back.
 */
#include "Shared/Utils/ThreadSignals.h"

#include <pthread.h>

namespace OrvexFX {

CLibraryThreadSignalMask::CLibraryThreadSignalMask() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, &m_previous);
}

CLibraryThreadSignalMask::~CLibraryThreadSignalMask() {
    // SIG_SETMASK restores the exact earlier mask; SIG_UNBLOCK would also open signals the caller
    // had already blocked.
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

}  // namespace OrvexFX
