// A stream-socket server polled by one thread: it accepts clients (each
// checked against the allowed peer users before a byte of it is read),
// gathers their bytes and passed descriptors into per-client state and hands
// that state to a parser, one command at a time.
//
// The loop polls (no descriptor-number limit) with a wake-up eventfd in the
// set, so Close wakes it at once. Interrupted waits are retried, accept
// failures are logged and the server goes on; it ends only when closed.
// Replies never block and never raise SIGPIPE: a reply that does not fit
// closes its client. Clients and their buffered bytes are capped; a client
// that completes no request within the idle limit (when one is set) is
// closed, and when every slot is taken an allowed newcomer takes the slot of
// the client idle longest.
#pragma once

#include <pthread.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Shared/NetworkManager/CCommandData.h"
#include "Shared/NetworkManager/CDataSocket.h"
#include "Shared/NetworkManager/ICommandsParser.h"
#include "Shared/ThreadAnnotations.h"
#include "Shared/Utils/CRecursiveSharedMutex.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

// Observer of a server's clients, for embedders (nothing in the library
// installs one). Called on the server's thread with the server's lock held.
class IConnectionListener {
  public:
    virtual ~IConnectionListener() = default;
    virtual void OnClientConnected(int nSocket) = 0;
    virtual void OnClientClosed(int nSocket) = 0;
};

class CBaseServer {
  public:
    static constexpr size_t kMaxClients = 16;
    // Well above a full frame (8 + 20000 bytes) and a few commands behind it.
    static constexpr size_t kMaxBufferedBytes = 64 * 1024;
    static constexpr size_t kReceiveSize = 4096;
    static constexpr size_t kMaxFDsPerMessage = 8;
    static constexpr size_t kMaxFDEntries = 8;

    explicit CBaseServer(std::shared_ptr<ICommandsParser> pParser);
    virtual ~CBaseServer();
    CBaseServer(const CBaseServer&) = delete;
    CBaseServer& operator=(const CBaseServer&) = delete;

    virtual bool Listen();
    virtual void Close();
    virtual CDataSocket WaitOnCommand();
    virtual bool IsEnabled();
    // True when all the bytes went out at once; otherwise the client is
    // closed (logged). False also for a socket that is not a client.
    virtual bool Send(int nSocket, const char* pBuffer, unsigned int nLen);
    virtual void SendToAllSockets(const char* pBuffer, unsigned int nLen);
    virtual bool HasClients();
    virtual void SetListener(std::shared_ptr<IConnectionListener> pListener);
    virtual void ResetListener();

    // Peer users that may connect (replaces the list; an empty list refuses all).
    void SetAllowedUids(std::vector<uid_t> vUids);
    // How long a client may go without completing a request (0: no limit).
    void SetIdleLimit(std::chrono::milliseconds limit);
    // True from the start of Close (before it takes any lock) until the next
    // Listen, and while the server is not listening.
    bool IsStopping();
    size_t GetClientCount();

    // For executors that need a lock another thread may hold while it stops
    // this server: tries until it gets the lock (true) or the server is
    // closing (false), so a stopping server never waits on its stopper.
    template <class TryLock>
    bool LockUnlessStopping(TryLock&& tryLock) {
        while (!tryLock()) {
            // The lock's release wakes nobody, so it is tried again each
            // millisecond; Close wakes the wait at once.
            if (WaitUntilStopping(std::chrono::milliseconds(1)) || IsStopping())
                return false;
        }
        return true;
    }

  protected:
    enum class PeerCheck { Checked, Unchecked, Unknown };
    // What the check found: the user, or why it is not known (a reason for
    // the log line of a refused peer).
    struct PeerInfo {
        uid_t uid = 0;
        char szWhy[112] = "its user cannot be known";
    };

    virtual int CreateSocket() = 0;
    virtual int Bind() = 0;
    virtual const struct sockaddr* GetSocketAddr() = 0;
    virtual socklen_t GetSocketAddrLen() = 0;
    // Who is at the other end of an accepted client, asked once, before a
    // byte of it is read. Unchecked: a peer the configuration lets in
    // without a check (another host when all interfaces are bound).
    virtual PeerCheck GetPeerUid(int nSocket, PeerInfo& peer) = 0;
    virtual const char* Kind() const = 0;

    int ListeningSocket();

  private:
    // True as soon as Close has begun, false after the time.
    bool WaitUntilStopping(std::chrono::milliseconds time);
    void WaitForData();
    bool ParseData(CDataSocket& result);
    void AcceptClient() ZELM_REQUIRES(m_mutex);
    void ReadClient(int nSocket, CCommandData& client) ZELM_REQUIRES(m_mutex);
    void DropClient(int nSocket, CCommandData& client) ZELM_REQUIRES(m_mutex);
    void CloseClient(int nSocket) ZELM_REQUIRES(m_mutex);
    // Makes room for an allowed newcomer: a client already being closed, else
    // the one idle longest, is closed now.
    void EvictForNewcomer(int nNewcomer) ZELM_REQUIRES(m_mutex);
    void CloseIdleClients(std::chrono::steady_clock::time_point now) ZELM_REQUIRES(m_mutex);
    // Milliseconds until the next client passes the idle limit (-1: none).
    int IdleTimeout(std::chrono::steady_clock::time_point now) ZELM_REQUIRES(m_mutex);
    void ShutDownClientSockets() ZELM_REQUIRES(m_mutex);
    bool IsAllowed(uid_t uid) ZELM_REQUIRES(m_mutex);
    void Wake() ZELM_REQUIRES(m_mutex);

    CRecursiveSharedMutex m_mutex;
    CRecursiveSharedMutex m_mutexWait;
    // Read without the lock, so a busy server thread sees Close at once
    // instead of winning the lock over and over.
    std::atomic<bool> m_bStopping{false};
    // Signalled with m_bStopping set, for the executors' waits.
    ZelmMutex m_stopMutex;
    std::condition_variable m_stopCondition;
    int m_nSocket ZELM_GUARDED_BY(m_mutex) = -1;
    int m_nWakeFD ZELM_GUARDED_BY(m_mutex) = -1;
    std::shared_ptr<ICommandsParser> m_pParser;
    bool m_bEnabled ZELM_GUARDED_BY(m_mutex) = false;
    // After descriptors ran out, one pass leaves the listening socket out.
    bool m_bAcceptBackoff ZELM_GUARDED_BY(m_mutex) = false;
    std::map<int, CCommandData> m_mapClients ZELM_GUARDED_BY(m_mutex);
    std::vector<int> m_vClosedSockets ZELM_GUARDED_BY(m_mutex);
    std::shared_ptr<IConnectionListener> m_pListener ZELM_GUARDED_BY(m_mutex);
    std::vector<uid_t> m_vAllowedUids ZELM_GUARDED_BY(m_mutex);
    std::chrono::milliseconds m_idleLimit ZELM_GUARDED_BY(m_mutex){0};
};

}  // namespace OrvexFX
