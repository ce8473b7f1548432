// Runs a socket server's wait loop on a thread of its own and hands each
// parsed command on. The command runs without this object's lock held, so
// a thread that disables the server (and may hold locks the command wants)
// never waits on the command; a command parsed while the server is being
// disabled is dropped with its descriptors.
//
// The thread is always joined, never left to end alone (a thread that
// outlives the library's image crashes the process). A command of the
// server may disable and enable it: Disable then does not wait for the
// thread (the caller is that thread), which ends after the command and is
// joined by whoever next enables, disables or destroys the server; Enable
// keeps the calling thread serving. The object is never destroyed on its
// own thread (the network manager keeps such a server until another thread
// can join it).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "Shared/NetworkManager/CBaseServer.h"
#include "Shared/NetworkManager/CDataSocket.h"
#include "Shared/ThreadAnnotations.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

class ZABaseServer {
  public:
    explicit ZABaseServer(std::shared_ptr<CBaseServer> pServer);
    // Derived classes disable in their own destructor, before their part goes.
    virtual ~ZABaseServer();
    ZABaseServer(const ZABaseServer&) = delete;
    ZABaseServer& operator=(const ZABaseServer&) = delete;

    virtual bool Enable();
    virtual bool Disable();
    virtual bool IsEnabled();
    virtual void HandleCommand(CDataSocket* pData) = 0;

    const std::shared_ptr<CBaseServer>& GetServer() const { return m_pServer; }
    // True on this server's thread (in a command it runs).
    bool IsServerThread() const;

  private:
    void ZaServerThread();

    ZelmMutex m_stateMutex;  // serialises Enable and Disable of other threads
    ZelmMutex m_mutex;
    std::thread m_thread;                 // under m_stateMutex
    std::atomic<bool> m_bRunning{false};  // written under m_mutex
    // Set by Disable before it takes a lock: the busy thread stops at once.
    std::atomic<bool> m_bStopRequested{false};
    // Other threads inside Enable or Disable, which may be joining the server
    // thread: a command of the server never waits for them.
    std::atomic<int> m_nOutsideCallers{0};
    std::shared_ptr<CBaseServer> m_pServer;
};

}  // namespace OrvexFX
