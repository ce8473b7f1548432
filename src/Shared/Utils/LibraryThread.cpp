#include "Shared/Utils/LibraryThread.h"

#include <pthread.h>
#include <string.h>

namespace OrvexFX {

LibrarySignalsBlocked::LibrarySignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, &m_previous);
}

LibrarySignalsBlocked::~LibrarySignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

void NameLibraryThread(std::thread& thread, const char* name) {
    char shortName[16] = {};
    strncpy(shortName, name, sizeof(shortName) - 1);
    pthread_setname_np(thread.native_handle(), shortName);
}

}  // namespace OrvexFX
