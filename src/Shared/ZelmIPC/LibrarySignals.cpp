/*
 * Blocks a fixed set of signals for the calling thread and later restores its earlier mask, so the
 * object must be destroyed on the thread that made it.
 */
#include "Shared/ZelmIPC/LibrarySignals.h"

#include <pthread.h>

namespace OrvexFX {

sigset_t CLibrarySignalBlock::LibrarySignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    sigaddset(&set, SIGPIPE);
    return set;
}

CLibrarySignalBlock::CLibrarySignalBlock() {
    sigset_t set = LibrarySignals();
    pthread_sigmask(SIG_BLOCK, &set, &m_previous);
}

CLibrarySignalBlock::~CLibrarySignalBlock() {
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

}  // namespace OrvexFX
