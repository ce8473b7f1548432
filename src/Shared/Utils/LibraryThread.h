// Threads the library starts. The audio server's own handlers of SIGUSR1
// and SIGUSR2 and a client pipe's SIGPIPE must never run on them: the three
// are blocked from the thread's first instruction (the new thread inherits
// the mask its creator held while creating it). Each thread carries a name
// ("zelm-" and its role) that shows in the process's thread list.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace OrvexFX {

// Blocks SIGUSR1, SIGUSR2 and SIGPIPE on the calling thread for its
// lifetime, then restores the mask it found.
class LibrarySignalsBlocked {
  public:
    LibrarySignalsBlocked();
    ~LibrarySignalsBlocked();
    LibrarySignalsBlocked(const LibrarySignalsBlocked&) = delete;
    LibrarySignalsBlocked& operator=(const LibrarySignalsBlocked&) = delete;

  private:
    sigset_t m_previous;
};

// Names a thread (at most 15 characters are kept).
void NameLibraryThread(std::thread& thread, const char* name);

// Starts fn on a new thread as above, named before this returns; throws
// std::system_error as std::thread does.
template <typename Fn>
std::thread StartLibraryThread(const char* name, Fn&& fn) {
    LibrarySignalsBlocked blocked;
    std::thread thread(std::forward<Fn>(fn));
    NameLibraryThread(thread, name);
    return thread;
}

}  // namespace OrvexFX
