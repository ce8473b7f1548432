// Starting a library thread: inside CLibraryThreadSignalMask (the thread
// takes SIGUSR1, SIGUSR2 and SIGPIPE blocked from its first instruction)
// and with a name ("zelm-" and its role) that shows in the process's thread
// list.
#pragma once

#include <thread>
#include <utility>

#include "Shared/Utils/ThreadSignals.h"

namespace OrvexFX {

// Names a thread (at most 15 characters are kept).
void NameLibraryThread(std::thread& thread, const char* name);

// Starts fn on a new thread as above, named before this returns; throws
// std::system_error as std::thread does.
template <typename Fn>
std::thread StartLibraryThread(const char* name, Fn&& fn) {
    CLibraryThreadSignalMask blocked;
    std::thread thread(std::forward<Fn>(fn));
    NameLibraryThread(thread, name);
    return thread;
}

}  // namespace OrvexFX
