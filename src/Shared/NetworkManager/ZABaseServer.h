// Runs a socket server's wait loop on a thread of its own and hands each
// parsed command on. The command runs without this object's lock held, so
// a thread that disables the server (and may hold locks the command wants)
// never waits on the command; a command parsed while the server is being
// disabled is dropped with its descriptors.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "Shared/NetworkManager/CBaseServer.h"
#include "Shared/NetworkManager/CDataSocket.h"
#include "Shared/ThreadAnnotations.h"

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

  private:
    void ZaServerThread();

    std::mutex m_stateMutex;  // serialises Enable and Disable
    std::mutex m_mutex;
    std::thread m_thread;
    bool m_bRunning = false;
    // Set by Disable before it takes a lock: the busy thread stops at once.
    std::atomic<bool> m_bStopRequested{false};
    std::shared_ptr<CBaseServer> m_pServer;
};

}  // namespace OrvexFX
