// The signals that threads of this library never take: SIGUSR1 and SIGUSR2
// belong to the signal threads' wake-up, SIGPIPE must never reach the audio
// server. Threads created while a CLibrarySignalBlock is alive inherit the
// blocked mask from their first instruction on.
#pragma once

#include <signal.h>

namespace OrvexFX {

class CLibrarySignalBlock {
  public:
    CLibrarySignalBlock();
    ~CLibrarySignalBlock();
    CLibrarySignalBlock(const CLibrarySignalBlock&) = delete;
    CLibrarySignalBlock& operator=(const CLibrarySignalBlock&) = delete;

    static sigset_t LibrarySignals();

  private:
    sigset_t m_previous;
};

}  // namespace OrvexFX
