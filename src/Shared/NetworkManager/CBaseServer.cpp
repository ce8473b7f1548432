#include "Shared/NetworkManager/CBaseServer.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

namespace {

class ZELM_SCOPED_CAPABILITY CServerLock {
  public:
    explicit CServerLock(CRecursiveSharedMutex& mutex) ZELM_ACQUIRE(mutex) : m_rMutex(mutex) {
        m_rMutex.Lock();
    }
    ~CServerLock() ZELM_RELEASE() { m_rMutex.Unlock(); }
    CServerLock(const CServerLock&) = delete;
    CServerLock& operator=(const CServerLock&) = delete;

  private:
    CRecursiveSharedMutex& m_rMutex;
};

void CloseDescriptors(const std::vector<int32_t>& fds) {
    for (int32_t fd : fds)
        if (fd >= 0)
            close(fd);
}

// Control room for one descriptor more than a message may carry, aligned as
// cmsghdr wants: a message that fills it is refused even where the
// truncation flag is not reported (some emulators).
union ControlBuffer {
    char buf[CMSG_SPACE(sizeof(int) * (CBaseServer::kMaxFDsPerMessage + 1))];
    struct cmsghdr align;
};

}  // namespace

CBaseServer::CBaseServer(std::shared_ptr<ICommandsParser> pParser) : m_pParser(std::move(pParser)) {
    CServerLock lock(m_mutex);
    m_vAllowedUids = {getuid(), 0};
}

CBaseServer::~CBaseServer() {
    CBaseServer::Close();
}

int CBaseServer::ListeningSocket() {
    CServerLock lock(m_mutex);
    return m_nSocket;
}

bool CBaseServer::Listen() {
    CServerLock lock(m_mutex);
    ZLOGD("CBaseServer::Listen");
    if (m_bEnabled) {
        ZLOGE("server enabled already, please call Close before Lister");
        return false;
    }
    m_nSocket = CreateSocket();
    if (m_nSocket < 0) {
        ZLOGE("socket %d error: %s", m_nSocket, strerror(errno));
        return false;
    }
    auto fail = [this](const char* what, int result) ZELM_REQUIRES(m_mutex) {
        ZLOGD("%s %d error: %s", what, result, strerror(errno));
        close(m_nSocket);
        m_nSocket = -1;
        return false;
    };
    int one = 1;
    int result = setsockopt(m_nSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (result != 0)
        return fail("setsockopt", result);
    // Non-blocking, so that a connection that vanishes between poll and accept makes accept4
    // return EAGAIN instead of holding up the loop with m_mutex taken.
    result = ioctl(m_nSocket, FIONBIO, &one);
    if (result != 0)
        return fail("ioctl", result);
    result = Bind();
    if (result != 0)
        return fail("bind", result);
    result = listen(m_nSocket, 10);
    if (result != 0)
        return fail("listen", result);
    m_nWakeFD = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_nWakeFD < 0)
        return fail("eventfd", m_nWakeFD);
    m_bEnabled = true;
    m_bAcceptBackoff = false;
    m_bStopping.store(false);
    ZLOGD("server is now listening");
    return true;
}

// Writes add up in the eventfd counter: three calls before the loop looks leave 3, which its
// single read takes and resets to 0. Without a descriptor nothing happens.
void CBaseServer::Wake() {
    if (m_nWakeFD < 0)
        return;
    uint64_t one = 1;
    ssize_t written = write(m_nWakeFD, &one, sizeof(one));
    (void)written;  // a full counter still wakes
}

void CBaseServer::Close() {
    {
        ZelmLock stop(m_stopMutex);
        m_bStopping.store(true);
    }
    m_stopCondition.notify_all();
    if (!IsEnabled()) {
        ZLOGD("server already closed");
        return;
    }
    {
        CServerLock lock(m_mutex);
        m_bEnabled = false;
        if (m_nSocket >= 0)
            shutdown(m_nSocket, SHUT_RDWR);
        Wake();
    }
    // The waiting thread has left its pass once this lock is ours.
    CServerLock wait(m_mutexWait);
    CServerLock lock(m_mutex);
    ShutDownClientSockets();
    if (m_nSocket >= 0)
        close(m_nSocket);
    m_nSocket = -1;
    if (m_nWakeFD >= 0)
        close(m_nWakeFD);
    m_nWakeFD = -1;
}

bool CBaseServer::IsEnabled() {
    CServerLock lock(m_mutex);
    return m_bEnabled;
}

bool CBaseServer::IsStopping() {
    return m_bStopping.load() || !IsEnabled();
}

bool CBaseServer::WaitUntilStopping(std::chrono::milliseconds time) {
    ZelmUniqueLock stop(m_stopMutex);
    return m_stopCondition.wait_for(stop.native(), time, [this] { return m_bStopping.load(); });
}

bool CBaseServer::HasClients() {
    CServerLock lock(m_mutex);
    return !m_mapClients.empty();
}

size_t CBaseServer::GetClientCount() {
    CServerLock lock(m_mutex);
    return m_mapClients.size();
}

void CBaseServer::SetListener(std::shared_ptr<IConnectionListener> pListener) {
    CServerLock lock(m_mutex);
    m_pListener = std::move(pListener);
}

void CBaseServer::ResetListener() {
    CServerLock lock(m_mutex);
    m_pListener.reset();
}

void CBaseServer::SetAllowedUids(std::vector<uid_t> vUids) {
    CServerLock lock(m_mutex);
    m_vAllowedUids = std::move(vUids);
}

void CBaseServer::SetIdleLimit(std::chrono::milliseconds limit) {
    CServerLock lock(m_mutex);
    m_idleLimit = limit.count() > 0 ? limit : std::chrono::milliseconds(0);
    Wake();  // the wait's timeout follows the new limit
}

bool CBaseServer::IsAllowed(uid_t uid) {
    for (uid_t allowed : m_vAllowedUids)
        if (allowed == uid)
            return true;
    return false;
}

// Parses before it polls, because poll does not wake for bytes already read. If one chunk brings
// three commands, the call that reads it returns the first, the next two calls return the others
// without polling, and the fourth waits.
CDataSocket CBaseServer::WaitOnCommand() {
    CServerLock wait(m_mutexWait);
    CDataSocket result;
    result.m_pServer = this;
    while (!m_bStopping.load() && IsEnabled()) {
        if (ParseData(result))
            break;
        WaitForData();
    }
    return result;
}

void CBaseServer::WaitForData() {
    std::vector<pollfd> fds;
    int timeout = -1;
    {
        CServerLock lock(m_mutex);
        if (!m_bEnabled)
            return;
        fds.reserve(m_mapClients.size() + 2);
        fds.push_back({m_nWakeFD, POLLIN, 0});
        if (m_bAcceptBackoff) {
            m_bAcceptBackoff = false;
            timeout = 100;
        } else {
            fds.push_back({m_nSocket, POLLIN, 0});
        }
        int idle = IdleTimeout(std::chrono::steady_clock::now());
        if (idle >= 0 && (timeout < 0 || idle < timeout))
            timeout = idle;
        for (const auto& client : m_mapClients)
            if (!client.second.m_bDropped)
                fds.push_back({client.first, POLLIN, 0});
    }
    int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
    ZLOGV("select() exit with code %d", ready);
    if (ready < 0) {
        if (errno != EINTR)
            ZLOGE("poll failed: %s", strerror(errno));
        return;  // the caller waits again
    }
    CServerLock lock(m_mutex);
    if (!m_bEnabled)
        return;
    CloseIdleClients(std::chrono::steady_clock::now());
    for (const pollfd& fd : fds) {
        if (fd.revents == 0)
            continue;
        if (fd.fd == m_nWakeFD) {
            uint64_t count = 0;
            ssize_t n = read(m_nWakeFD, &count, sizeof(count));
            (void)n;
        } else if (fd.fd == m_nSocket) {
            ZLOGV("Listening socket %d is readable", m_nSocket);
            AcceptClient();
        } else {
            auto it = m_mapClients.find(fd.fd);
            if (it != m_mapClients.end() && !it->second.m_bDropped)
                ReadClient(it->first, it->second);
        }
    }
}

void CBaseServer::AcceptClient() {
    int client = accept4(m_nSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
            return;
        ZLOGW("accept() failed %d error %s, the server goes on", client, strerror(error));
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
            m_bAcceptBackoff = true;
        return;
    }
    PeerInfo peer;
    PeerCheck check = GetPeerUid(client, peer);
    if (check == PeerCheck::Unknown || (check == PeerCheck::Checked && !IsAllowed(peer.uid))) {
        if (check == PeerCheck::Unknown)
            ZLOGW("%s server: client %d refused, %s", Kind(), client, peer.szWhy);
        else
            ZLOGW("%s server: client %d refused, user %u is not allowed", Kind(), client,
                  static_cast<unsigned>(peer.uid));
        // Reset rather than closed: a flood of refused peers leaves no
        // closing connections behind in the kernel.
        linger reset{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        close(client);
        return;
    }
    if (m_mapClients.size() >= kMaxClients)
        EvictForNewcomer(client);
    ZLOGD("New incoming connection %d", client);
    // A number still held by a closed client that was not swept yet.
    m_mapClients.erase(client);
    CCommandData data;
    data.m_tIdleSince = std::chrono::steady_clock::now();
    m_mapClients.emplace(client, std::move(data));
    if (m_pListener)
        m_pListener->OnClientConnected(client);
}

void CBaseServer::EvictForNewcomer(int nNewcomer) {
    auto chosen = m_mapClients.end();
    for (auto it = m_mapClients.begin(); it != m_mapClients.end(); ++it) {
        if (it->second.m_bDropped) {
            chosen = it;  // going anyway
            break;
        }
        if (chosen == m_mapClients.end() || it->second.m_tIdleSince < chosen->second.m_tIdleSince)
            chosen = it;
    }
    if (chosen == m_mapClients.end())
        return;
    const int nSocket = chosen->first;
    if (!chosen->second.m_bDropped) {
        auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - chosen->second.m_tIdleSince);
        ZLOGW("%s server: %zu clients, client %d (idle %lld ms) closed to admit client %d", Kind(),
              m_mapClients.size(), nSocket, static_cast<long long>(idle.count()), nNewcomer);
    }
    // Its number is free once closed: it must not stay queued for a close.
    for (size_t i = 0; i < m_vClosedSockets.size();) {
        if (m_vClosedSockets[i] == nSocket)
            m_vClosedSockets.erase(m_vClosedSockets.begin() + static_cast<ptrdiff_t>(i));
        else
            ++i;
    }
    shutdown(nSocket, SHUT_RDWR);
    CloseClient(nSocket);
}

int CBaseServer::IdleTimeout(std::chrono::steady_clock::time_point now) {
    if (m_idleLimit.count() == 0)
        return -1;
    int timeout = -1;
    for (const auto& client : m_mapClients) {
        if (client.second.m_bDropped)
            continue;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            client.second.m_tIdleSince + m_idleLimit - now);
        // Rounded up, so the pass after the wait finds the client past it.
        long long ms = left.count() < 0 ? 0 : left.count() + 1;
        if (timeout < 0 || ms < timeout)
            timeout = static_cast<int>(std::min<long long>(ms, 60 * 60 * 1000));
    }
    return timeout;
}

void CBaseServer::CloseIdleClients(std::chrono::steady_clock::time_point now) {
    if (m_idleLimit.count() == 0)
        return;
    for (auto& client : m_mapClients) {
        if (client.second.m_bDropped || now - client.second.m_tIdleSince < m_idleLimit)
            continue;
        ZLOGW("%s server: client %d completed no request in %lld ms, closing it", Kind(),
              client.first, static_cast<long long>(m_idleLimit.count()));
        DropClient(client.first, client.second);
    }
}

// The limit is tested before each read, so the buffer can pass it by almost a chunk: 65535 bytes
// held plus 4096 received gives 69631.
void CBaseServer::ReadClient(int nSocket, CCommandData& client) {
    bool bClosed = false;
    // A full buffer is left to the parser; what does not fit waits in the kernel.
    // Descriptor messages are taken as they come; bytes one chunk at a time.
    while (client.m_strData.size() < kMaxBufferedBytes) {
        char data[kReceiveSize];
        ControlBuffer control;
        iovec iov = {data, sizeof(data)};
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control.buf;
        message.msg_controllen = sizeof(control.buf);
        // Accepted sockets are left blocking, so MSG_DONTWAIT is what ends the loop, with EAGAIN,
        // once the kernel has nothing more.
        ssize_t received = recvmsg(nSocket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                bClosed = true;
            break;
        }
        std::vector<int32_t> fds;
        for (cmsghdr* cmsg = CMSG_FIRSTHDR(&message); cmsg; cmsg = CMSG_NXTHDR(&message, cmsg)) {
            if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS ||
                cmsg->cmsg_len < CMSG_LEN(0))
                continue;
            size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(cmsg) + i * sizeof(int), sizeof(int));
                fds.push_back(fd);
            }
        }
        if (received == 0 && fds.empty()) {
            bClosed = true;
            break;
        }
        // The descriptors that did arrive are already open in this process, so refusing the
        // message means closing them here, or they would stay open. Nine descriptors fit the
        // control buffer uncut and are caught by the count.
        if ((message.msg_flags & MSG_CTRUNC) != 0 || fds.size() > kMaxFDsPerMessage) {
            ZLOGW("Client %d: descriptors cut short, message of %zd bytes refused", nSocket,
                  received);
            CloseDescriptors(fds);
            continue;
        }
        if (!fds.empty()) {
            if (client.m_mapFDs.size() >= kMaxFDEntries) {
                ZLOGW("Client %d: %zu descriptor messages pending, message refused", nSocket,
                      client.m_mapFDs.size());
                CloseDescriptors(fds);
                continue;
            }
            client.AddFDs(std::move(fds), std::string(data, static_cast<size_t>(received)));
            continue;
        }
        client.m_strData.append(data, static_cast<size_t>(received));
        // One chunk per wake-up: the parser's work per command grows with
        // the bytes buffered, so a client's backlog waits in the kernel
        // until the commands read so far are done (the poll wakes again).
        break;
    }
    // Only noted here: ParseData closes the client once the parser finds no more commands, so
    // those sent just before hanging up are still handed out.
    if (bClosed)
        m_vClosedSockets.push_back(nSocket);
    ZLOGD("Received from: %d num bytes: %d num fds %d", nSocket,
          static_cast<int>(client.m_strData.size()), static_cast<int>(client.m_mapFDs.size()));
}

// Marks the client and ends the connection but keeps the descriptor open. A thread calling Send
// can get here while a poll still lists the number, and closing it would let the system reuse that
// number. The wake-up brings the loop round to the sweep.
void CBaseServer::DropClient(int nSocket, CCommandData& client) {
    if (client.m_bDropped)
        return;
    client.m_bDropped = true;
    shutdown(nSocket, SHUT_RDWR);
    m_vClosedSockets.push_back(nSocket);
    Wake();
}

// A number may be listed twice, by a read that ended and by a failed reply; the second time there
// is no entry and nothing happens.
void CBaseServer::CloseClient(int nSocket) {
    auto it = m_mapClients.find(nSocket);
    if (it == m_mapClients.end())
        return;
    ZLOGD("Closing connection to: %d", nSocket);
    close(nSocket);
    m_mapClients.erase(it);
    if (m_pListener)
        m_pListener->OnClientClosed(nSocket);
}

bool CBaseServer::ParseData(CDataSocket& result) {
    CServerLock lock(m_mutex);
    for (auto& client : m_mapClients) {
        if (client.second.m_bDropped)
            continue;
        std::unique_ptr<CDataAPO> pData = m_pParser->Parse(client.second);
        if (pData) {
            client.second.m_tIdleSince = std::chrono::steady_clock::now();
            result.m_nSocket = client.first;
            result.m_pData = std::move(pData);
            return true;
        }
        if (client.second.m_strData.size() >= kMaxBufferedBytes) {
            ZLOGW("Client %d: %zu bytes buffered without a command, closing it", client.first,
                  client.second.m_strData.size());
            DropClient(client.first, client.second);
        }
    }
    for (int nSocket : m_vClosedSockets) {
        if (!m_bEnabled)
            break;
        CloseClient(nSocket);
    }
    m_vClosedSockets.clear();
    return false;
}

// Dropped clients are still in the map and are closed here too. The pending list must be emptied
// with it: after another Listen an old number could belong to a new client.
void CBaseServer::ShutDownClientSockets() {
    for (auto& client : m_mapClients) {
        shutdown(client.first, SHUT_RDWR);
        close(client.first);
        if (m_pListener)
            m_pListener->OnClientClosed(client.first);
    }
    m_mapClients.clear();
    m_vClosedSockets.clear();
}

bool CBaseServer::Send(int nSocket, const char* pBuffer, unsigned int nLen) {
    CServerLock lock(m_mutex);
    if (!m_bEnabled) {
        ZLOGE("Cannot send data, server is down");
        return false;
    }
    auto it = m_mapClients.find(nSocket);
    if (it == m_mapClients.end() || it->second.m_bDropped)
        return false;
    ssize_t sent = send(nSocket, pBuffer, nLen, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A partial send counts as a failure: with 100 of 300 bytes out, the next reply would land in
    // the middle of this one.
    if (sent < 0 || static_cast<size_t>(sent) != nLen) {
        ZLOGW("Client %d: reply of %u bytes did not fit (%zd sent), closing it", nSocket, nLen,
              sent);
        DropClient(nSocket, it->second);
        return false;
    }
    return true;
}

void CBaseServer::SendToAllSockets(const char* pBuffer, unsigned int nLen) {
    CServerLock lock(m_mutex);
    if (!m_bEnabled)
        return;
    std::vector<int> sockets;
    for (const auto& client : m_mapClients)
        sockets.push_back(client.first);
    for (int nSocket : sockets)
        Send(nSocket, pBuffer, nLen);
}

}  // namespace OrvexFX
