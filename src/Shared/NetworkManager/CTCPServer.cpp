/*
 * Gives CBaseServer its IPv4 side: the stream socket, the address to bind and the user behind a
 * peer. Bind has GetSocketAddr build m_address from the port and the bind-all flag, so a setter
 * called after the bind does not move a socket that is already bound.
 */
#include "Shared/NetworkManager/CTCPServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

#include "Log/OrvexLog.h"
#include "zplatform/UserIds.h"

namespace OrvexFX {

CTCPServer::CTCPServer(std::shared_ptr<ICommandsParser> pParser, unsigned int nPort)
    : CBaseServer(std::move(pParser)), m_nPort(static_cast<uint16_t>(nPort)) {}

CTCPServer::~CTCPServer() {
    // Closes while this class's overrides still exist; in the base destructor they can no longer
    // be reached.
    Close();
}

void CTCPServer::SetListenPort(int nPort) {
    ZLOGD("CTCPServer::SetListenPort %d", nPort);
    m_nPort = static_cast<uint16_t>(nPort);
}

void CTCPServer::SetBindAllInterfaces(bool bAll) {
    m_bBindAll = bAll;
}

// Asks the kernel, because m_nPort stays 0 when the system picked the port. Returns 0 when there
// is no listening socket or the query fails.
uint16_t CTCPServer::GetBoundPort() {
    int fd = ListeningSocket();
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

int CTCPServer::CreateSocket() {
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 6);
}

int CTCPServer::Bind() {
    if (m_bBindAll)
        ZLOGW("CTCPServer: port %u listens on every interface (configuration)", m_nPort);
    return bind(ListeningSocket(), GetSocketAddr(), GetSocketAddrLen());
}

const sockaddr* CTCPServer::GetSocketAddr() {
    ZLOGD("CTCPServer::GetSocketAddr()");
    std::memset(&m_address, 0, sizeof(m_address));
    m_address.sin_family = AF_INET;
    m_address.sin_port = htons(m_nPort);
    m_address.sin_addr.s_addr = htonl(m_bBindAll ? INADDR_ANY : INADDR_LOOPBACK);
    return reinterpret_cast<const sockaddr*>(&m_address);
}

socklen_t CTCPServer::GetSocketAddrLen() {
    return sizeof(sockaddr_in);
}

CBaseServer::PeerCheck CTCPServer::GetPeerUid(int nSocket, uid_t& uid) {
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(nSocket, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return PeerCheck::Unknown;
    // Only a loopback peer has a local user to look up. Any other peer is Unchecked when every
    // interface is bound, and Unknown otherwise.
    if (!zplatform::IsLoopbackAddress(peer))
        return m_bBindAll ? PeerCheck::Unchecked : PeerCheck::Unknown;
    return zplatform::LookupTcpPeerUid(nSocket, uid) ? PeerCheck::Checked : PeerCheck::Unknown;
}

}  // namespace OrvexFX
