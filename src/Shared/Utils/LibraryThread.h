// Starting a library thread: inside CLibraryThreadSignalMask (the thread
// takes SIGUSR1, SIGUSR2 and SIGPIPE blocked from its first instruction)
// and with a name ("zelm-" and its role) that shows in the process's thread
// list.
#pragma once

#include <thread>
#include <utility>

#include "Shared/Utils/ThreadSignals.h"

namespace OrvexFX {

// Names the calling thread (at most 15 characters are kept): one system
// call, where naming another thread writes a file of the process's.
void NameThisThread(const char* name);

// Starts fn on a new thread as above, which names itself before it runs fn
// (so the name shows a moment after this returns); throws std::system_error
// as std::thread does. name must outlive the thread's start (a literal).
template <typename Fn>
std::thread StartLibraryThread(const char* name, Fn&& fn) {
    CLibraryThreadSignalMask blocked;
    return std::thread([name, fn = std::forward<Fn>(fn)]() mutable {
        NameThisThread(name);
        fn();
    });
}

}  // namespace OrvexFX
