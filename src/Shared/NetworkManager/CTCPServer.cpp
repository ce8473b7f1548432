/*
 * Gives the base server its IPv4 parts: a stream socket, the address to bind and a verdict on who
 * a connected peer is. The port and the bind-all flag are read when the address is built, so a
 * change counts from the next Bind. For a loopback peer the verdict comes from looking up the
 * owner of the socket at the other end of the connection.
 */
#include "Shared/NetworkManager/CTCPServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "Log/OrvexLog.h"
#include "zplatform/UserIds.h"

namespace OrvexFX {

CTCPServer::CTCPServer(std::shared_ptr<ICommandsParser> pParser, unsigned int nPort)
    : CBaseServer(std::move(pParser)), m_nPort(static_cast<uint16_t>(nPort)) {}

CTCPServer::~CTCPServer() {
    Close();
}

void CTCPServer::SetListenPort(int nPort) {
    ZLOGD("CTCPServer::SetListenPort %d", nPort);
    m_nPort = static_cast<uint16_t>(nPort);
}

void CTCPServer::SetBindAllInterfaces(bool bAll) {
    m_bBindAll = bAll;
}

// Asks the kernel, because m_nPort stays 0 when the system picked the port. A result of 0 means
// there is no listening socket or the query failed.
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
    // Network byte order: port 9999 (0x270F) is stored as the bytes 27 0F on any CPU.
    m_address.sin_port = htons(m_nPort);
    m_address.sin_addr.s_addr = htonl(m_bBindAll ? INADDR_ANY : INADDR_LOOPBACK);
    return reinterpret_cast<const sockaddr*>(&m_address);
}

socklen_t CTCPServer::GetSocketAddrLen() {
    return sizeof(sockaddr_in);
}

void CTCPServer::SetPeerLookupSource(zplatform::TcpPeerLookup::Source source) {
    m_lookupSource.store(source);
}

// Sets peer.uid only together with Checked. The early Unknown returns leave peer untouched, while
// a failed lookup also writes its reason to szWhy.
CBaseServer::PeerCheck CTCPServer::GetPeerUid(int nSocket, PeerInfo& peer) {
    zplatform::TcpFourTuple tuple;
    if (!zplatform::TcpFourTupleOf(nSocket, tuple))
        return PeerCheck::Unknown;
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getpeername(nSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return PeerCheck::Unknown;
    // A peer outside loopback is not looked up: it is Unchecked if the server binds every
    // interface, else Unknown.
    if (!zplatform::IsLoopbackAddress(address))
        return m_bBindAll ? PeerCheck::Unchecked : PeerCheck::Unknown;
    // The source is atomic and copied in for each lookup, so SetPeerLookupSource never touches
    // m_peerLookup itself.
    m_peerLookup.SetSource(m_lookupSource.load());
    const zplatform::TcpPeerOwner owner = m_peerLookup.Find(tuple);
    const char* from = owner.bFromTables ? "/proc/net" : "socket diagnostics";
    switch (owner.verdict) {
        case zplatform::TcpPeerVerdict::Established:
            peer.uid = owner.uid;
            return PeerCheck::Checked;
        case zplatform::TcpPeerVerdict::NotEstablished:
            std::snprintf(peer.szWhy, sizeof(peer.szWhy),
                          "port %u: its socket is %s, not established (%s)", tuple.peerPort,
                          zplatform::TcpStateName(owner.state), from);
            break;
        case zplatform::TcpPeerVerdict::NoMatch:
            std::snprintf(peer.szWhy, sizeof(peer.szWhy),
                          "port %u: no socket has its addresses (%s)", tuple.peerPort, from);
            break;
        case zplatform::TcpPeerVerdict::SeveralMatches:
            std::snprintf(peer.szWhy, sizeof(peer.szWhy),
                          "port %u: several sockets have its addresses (%s)", tuple.peerPort, from);
            break;
        case zplatform::TcpPeerVerdict::Unavailable:
            std::snprintf(peer.szWhy, sizeof(peer.szWhy),
                          "port %u: its user cannot be known (no socket diagnostics, no /proc/net)",
                          tuple.peerPort);
            break;
    }
    // Every verdict except Established ends here, so an ambiguous or missing owner never yields a
    // uid.
    return PeerCheck::Unknown;
}

}  // namespace OrvexFX
