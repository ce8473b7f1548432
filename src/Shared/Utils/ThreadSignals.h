// Threads the library starts never take SIGUSR1, SIGUSR2 (the control
// signals are for the threads that wait on them) or SIGPIPE. A thread
// inherits its creator's signal mask, so a library thread is started inside
// the scope of one of these.
#pragma once

#include <signal.h>

namespace OrvexFX {

class CLibraryThreadSignalMask {
  public:
    CLibraryThreadSignalMask();
    ~CLibraryThreadSignalMask();
    CLibraryThreadSignalMask(const CLibraryThreadSignalMask&) = delete;
    CLibraryThreadSignalMask& operator=(const CLibraryThreadSignalMask&) = delete;

  private:
    sigset_t m_previous;
};

}  // namespace OrvexFX
