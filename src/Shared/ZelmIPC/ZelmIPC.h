// SIGUSR1 runs the commands that system properties name; SIGUSR2 starts the
// TCP tuning servers (and so does the start of the server thread when
// "TCPIP_ENABLE" of section "TCPIP" is "1"). The handler only writes to an
// eventfd (async-signal-safe); one thread per signal waits on it and does
// the work and the logging in its own context. Any number of signals that
// arrive while a thread is busy make one more pass.
//
// The previous handlers are kept: UnregisterSignals restores them and stops
// and joins both threads. It runs by itself when the library is unloaded
// (or the process ends), because a handler or thread left behind would jump
// into unmapped code at the next signal.
#pragma once

#include <functional>
#include <memory>

#include "Shared/NetworkManager/ICommandsExecute.h"

namespace OrvexFX {

struct CSignalHooks {
    // What SIGUSR2 does; empty: enable both TCP servers of the network manager.
    std::function<void()> startServers;
    // Executor of property commands (the tuning executor); empty: logged, dropped.
    std::shared_ptr<ICommandsExecute> pPropertyExecute;
};

// Installs both handlers and starts both threads; false when either failed
// (logged). A second call while registered changes nothing and returns true.
bool RegisterSignals(CSignalHooks hooks = CSignalHooks());
void UnregisterSignals();
bool AreSignalsRegistered();

}  // namespace OrvexFX
