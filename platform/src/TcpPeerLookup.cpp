/*
 * Finds which user owns the far end of a TCP connection on this machine. A descriptor is first
 * turned into a four-tuple, with IPv4-mapped ends reduced to plain IPv4. The tuple then goes to
 * the kernel over a netlink socket that is kept open between lookups, and to the /proc/net tables
 * when that gives no usable answer. Both routes count matching entries and leave the verdict to
 * DecideTcpPeer, so the same rule holds whichever one replied. Sequence numbers tie replies to
 * requests, and the socket is closed after a failed exchange so that a late reply cannot be taken
 * for the next one.
 */
#include "zplatform/TcpPeerLookup.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zplatform {

namespace {

// The socket-diagnostics request for one socket by its id: our peer's
// socket has the peer's end as its source and ours as its destination.
struct SockDiagRequest {
    // The two parts go out as one block whose whole size is the message length, so nothing may be
    // put between or after them.
    nlmsghdr header;
    inet_diag_req_v2 body;
};

// Answers come within the sending call on Linux; the wait only covers a
// kernel that answers later.
constexpr long kAnswerWaitMicroseconds = 200 * 1000;
// Stale answers (of a request whose wait ran out) are skipped, a few at most.
constexpr int kMaxDatagrams = 4;

// An IPv4 address inside an IPv6 one: these 12 bytes, then the four IPv4 bytes at offset 12.
constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

size_t AddressSize(int family) {
    return family == AF_INET ? 4 : 16;
}

// True when the end at `address` (family `family` as the kernel reports the
// socket) is `expected` of a tuple of family `tupleFamily`.
bool SameAddress(int family, const void* address, int tupleFamily, const uint8_t* expected) {
    const auto* bytes = static_cast<const uint8_t*>(address);
    // For IPv4 only the first four bytes are compared; the rest of the 16-byte field carries no
    // address.
    if (family == tupleFamily)
        return std::memcmp(bytes, expected, AddressSize(family)) == 0;
    // An IPv6 socket on an IPv4 connection reports ::ffff:a.b.c.d.
    return family == AF_INET6 && tupleFamily == AF_INET &&
           std::memcmp(bytes, kMappedPrefix, sizeof(kMappedPrefix)) == 0 &&
           std::memcmp(bytes + 12, expected, 4) == 0;
}

bool IsMapped(const sockaddr_in6& in6) {
    return IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr);
}

// One end into `address` (16 bytes) and `port`; `v4` tells whether it is IPv4.
bool ReadEnd(const sockaddr_storage& end, uint8_t* address, uint16_t& port, bool& v4) {
    if (end.ss_family == AF_INET) {
        sockaddr_in in;
        std::memcpy(&in, &end, sizeof(in));
        // Only four bytes are written for an IPv4 end, so the caller must hand in a zeroed
        // address.
        std::memcpy(address, &in.sin_addr, 4);
        port = ntohs(in.sin_port);
        v4 = true;
        return true;
    }
    if (end.ss_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, &end, sizeof(in6));
        // A mapped end is stored as plain IPv4, so a connection accepted on an IPv6 socket gives
        // the same tuple as one accepted on an IPv4 socket.
        v4 = IsMapped(in6);
        if (v4)
            std::memcpy(address, reinterpret_cast<const uint8_t*>(&in6.sin6_addr) + 12, 4);
        else
            std::memcpy(address, &in6.sin6_addr, 16);
        port = ntohs(in6.sin6_port);
        return true;
    }
    return false;
}

// How an address appears in a table file: each 32-bit word as stored, in
// hexadecimal (tcp6 writes IPv4 ends as ::ffff:a.b.c.d).
void TableHex(const TcpFourTuple& tuple, const uint8_t* address, bool bV6Form, char* out) {
    // The output needs 33 bytes: four words of eight digits and the terminator.
    uint8_t bytes[16] = {};
    size_t words = 4;
    if (tuple.family == AF_INET && bV6Form) {
        std::memcpy(bytes, kMappedPrefix, sizeof(kMappedPrefix));
        std::memcpy(bytes + 12, address, 4);
    } else if (tuple.family == AF_INET) {
        std::memcpy(bytes, address, 4);
        words = 1;
    } else {
        std::memcpy(bytes, address, 16);
    }
    for (size_t i = 0; i < words; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, bytes + 4 * i, 4);
        std::snprintf(out + 8 * i, 9, "%08X", word);
    }
}

// Errors taken as lasting: the caller then stops asking netlink for the life of the object.
// Others, such as running out of descriptors, leave the next lookup free to try again.
bool IsPolicyRefusal(int error) {
    return error == EACCES || error == EPERM || error == EAFNOSUPPORT || error == EPROTONOSUPPORT ||
           error == EOPNOTSUPP || error == EINVAL;
}

// The messages of one datagram that answer request `seq`. Returns false
// when none does.
bool ParseDatagram(const void* data, size_t size, uint32_t seq, const TcpFourTuple& tuple,
                   TcpPeerOwner& owner, int& error) {
    error = 0;
    bool answered = false;
    size_t matches = 0;
    unsigned state = 0;
    uid_t uid = 0;
    // Netlink messages start 4-byte aligned; copied out, as the buffer's
    // own alignment is the caller's.
    size_t offset = 0;
    // The subtraction cannot wrap, because offset only advances by a step already checked against
    // the bytes that remain.
    while (size - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, static_cast<const uint8_t*>(data) + offset, sizeof(header));
        // A length below the header size would make the payload size wrap, and one past the
        // datagram would read outside it.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - offset)
            break;
        const uint8_t* payload = static_cast<const uint8_t*>(data) + offset + NLMSG_HDRLEN;
        const size_t payloadSize = header.nlmsg_len - NLMSG_HDRLEN;
        // Messages are padded to four bytes: one of 70 bytes is followed by the next at 72. The
        // last may come without its padding, which ends the loop below.
        const size_t next = NLMSG_ALIGN(header.nlmsg_len);
        if (header.nlmsg_seq == seq) {
            if (header.nlmsg_type == NLMSG_ERROR) {
                nlmsgerr answer;
                if (payloadSize >= sizeof(answer.error)) {
                    std::memcpy(&answer.error, payload, sizeof(answer.error));
                    // Code 0 is a plain acknowledgement and does not count as an answer. Errors
                    // arrive negated, so -2 becomes 2, ENOENT.
                    if (answer.error != 0) {
                        answered = true;
                        error = -answer.error;
                    }
                }
            } else if (header.nlmsg_type == NLMSG_DONE) {
                // An end marker with no socket before it leaves zero matches, which becomes
                // NoMatch.
                answered = true;
            } else if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                       payloadSize >= sizeof(inet_diag_msg)) {
                answered = true;
                inet_diag_msg msg;
                std::memcpy(&msg, payload, sizeof(msg));
                // The reply is compared with the tuple again and not taken on its sequence number
                // alone. A listening socket on the peer's port has no remote port, so it fails
                // here.
                if (ntohs(msg.id.idiag_sport) == tuple.peerPort &&
                    ntohs(msg.id.idiag_dport) == tuple.localPort &&
                    SameAddress(msg.idiag_family, msg.id.idiag_src, tuple.family,
                                tuple.peerAddress) &&
                    SameAddress(msg.idiag_family, msg.id.idiag_dst, tuple.family,
                                tuple.localAddress)) {
                    ++matches;
                    state = msg.idiag_state;
                    uid = static_cast<uid_t>(msg.idiag_uid);
                }
            }
        }
        if (next > size - offset)
            break;
        offset += next;
    }
    if (!answered)
        return false;
    // An error outranks any match in the same datagram. Only the verdict is set then, so the
    // owner's other fields keep the values they came in with.
    if (error != 0)
        owner.verdict = error == ENOENT ? TcpPeerVerdict::NoMatch : TcpPeerVerdict::Unavailable;
    else
        owner = DecideTcpPeer(matches, state, uid);
    return true;
}

}  // namespace

bool TcpFourTupleOf(int fd, TcpFourTuple& tuple) {
    sockaddr_storage peer{};
    sockaddr_storage local{};
    socklen_t peerLen = sizeof(peer);
    socklen_t localLen = sizeof(local);
    // An unconnected socket fails at getpeername; a connected one of another kind, such as a Unix
    // socket, gets past this and is turned away by ReadEnd.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0)
        return false;
    // Cleared first, because an IPv4 end fills only four of the 16 bytes. When false is returned
    // below, the tuple may be partly filled and must not be used.
    tuple = TcpFourTuple();
    bool peerV4 = false;
    bool localV4 = false;
    if (!ReadEnd(peer, tuple.peerAddress, tuple.peerPort, peerV4) ||
        !ReadEnd(local, tuple.localAddress, tuple.localPort, localV4) || peerV4 != localV4)
        return false;
    tuple.family = peerV4 ? AF_INET : AF_INET6;
    return true;
}

// The uid is copied only for an established peer. Otherwise it stays 0, which is also root's id,
// so callers must look at the verdict before the uid. The state is kept in each case: one match in
// state 6 gives NotEstablished with 6, TIME_WAIT.
TcpPeerOwner DecideTcpPeer(size_t matches, unsigned state, uid_t uid) {
    TcpPeerOwner owner;
    owner.state = state;
    if (matches == 0)
        owner.verdict = TcpPeerVerdict::NoMatch;
    else if (matches > 1)
        owner.verdict = TcpPeerVerdict::SeveralMatches;
    else if (state != kTcpEstablished)
        owner.verdict = TcpPeerVerdict::NotEstablished;
    else {
        owner.verdict = TcpPeerVerdict::Established;
        owner.uid = uid;
    }
    return owner;
}

const char* TcpStateName(unsigned state) {
    // The position is the kernel's state number, so the order must not change: 1 is ESTABLISHED,
    // 10 is LISTEN, and 13 is already past the end.
    static const char* const kNames[] = {
        "?",     "ESTABLISHED", "SYN_SENT", "SYN_RECV", "FIN_WAIT1", "FIN_WAIT2",   "TIME_WAIT",
        "CLOSE", "CLOSE_WAIT",  "LAST_ACK", "LISTEN",   "CLOSING",   "NEW_SYN_RECV"};
    return state < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "?";
}

TcpPeerOwner ReadSockDiagAnswer(const void* data, size_t size, uint32_t seq,
                                const TcpFourTuple& tuple) {
    TcpPeerOwner owner;
    int error = 0;
    // False means that no message answered this request; the error number is dropped here, while
    // AskNetlink calls ParseDatagram itself because it needs it.
    if (!ParseDatagram(data, size, seq, tuple, owner, error))
        owner.verdict = TcpPeerVerdict::Unavailable;
    return owner;
}

TcpPeerOwner FindInTcpTable(const char* path, const TcpFourTuple& tuple, bool bV6Form) {
    TcpPeerOwner owner;
    owner.bFromTables = true;
    char peerHex[33] = {};
    char localHex[33] = {};
    TableHex(tuple, tuple.peerAddress, bV6Form, peerHex);
    TableHex(tuple, tuple.localAddress, bV6Form, localHex);
    // Kernel tables, never under a host root.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return owner;
    // From here the stream owns the descriptor and fclose closes both; only when fdopen fails must
    // it be closed by hand.
    FILE* file = fdopen(fd, "r");
    if (!file) {
        close(fd);
        return owner;
    }
    size_t matches = 0;
    unsigned state = 0;
    uid_t uid = 0;
    char line[512];
    bool header = true;  // the first line names the columns
    while (matches == 0 && std::fgets(line, sizeof(line), file)) {
        if (header) {
            header = false;
            continue;
        }
        char rowLocal[33] = {};
        char rowRemote[33] = {};
        unsigned rowLocalPort = 0;
        unsigned rowRemotePort = 0;
        unsigned rowState = 0;
        unsigned long rowUid = 0;
        int n = std::sscanf(line,
                            " %*u: %32[0-9A-Fa-f]:%x %32[0-9A-Fa-f]:%x %x %*x:%*x %*x:%*x %*x %lu",
                            rowLocal, &rowLocalPort, rowRemote, &rowRemotePort, &rowState, &rowUid);
        if (n != 6)
            continue;
        // The peer's socket: its local end is the peer, its remote end us.
        if (rowLocalPort == tuple.peerPort && rowRemotePort == tuple.localPort &&
            strcasecmp(rowLocal, peerHex) == 0 && strcasecmp(rowRemote, localHex) == 0) {
            ++matches;
            state = rowState;
            uid = static_cast<uid_t>(rowUid);
        }
    }
    std::fclose(file);
    owner = DecideTcpPeer(matches, state, uid);
    // Set again, because the assignment above replaced the whole record.
    owner.bFromTables = true;
    return owner;
}

TcpPeerLookup::TcpPeerLookup(Source source) : m_source(source) {}

TcpPeerLookup::~TcpPeerLookup() {
    CloseNetlink();
}

void TcpPeerLookup::SetSource(Source source) {
    // Neither closes an open netlink socket nor forgets a refusal, so going back to Kernel after
    // one still reads the tables.
    m_source = source;
}

void TcpPeerLookup::CloseNetlink() {
    if (m_nNetlink >= 0)
        close(m_nNetlink);
    // Marks the socket as gone, so a second call does nothing and the next request opens a fresh
    // one.
    m_nNetlink = -1;
}

TcpPeerOwner TcpPeerLookup::Find(int fd) {
    TcpFourTuple tuple;
    // Without a TCP peer the default record is returned: Unavailable, uid 0.
    if (!TcpFourTupleOf(fd, tuple))
        return TcpPeerOwner();
    return Find(tuple);
}

TcpPeerOwner TcpPeerLookup::Find(const TcpFourTuple& tuple) {
    TcpPeerOwner owner;
    // Refused and Failed both fall through to the tables for this lookup; only the remembered
    // refusal skips netlink in later ones.
    if (m_source == Source::Kernel && !m_bNetlinkRefused &&
        AskNetlink(tuple, owner) == Netlink::Answered)
        return owner;
    // An IPv4 peer's socket is in tcp, or in tcp6 when it is an IPv6 socket.
    if (tuple.family == AF_INET) {
        owner = FindInTcpTable("/proc/net/tcp", tuple, false);
        // Only NoMatch leads on to tcp6, where the same IPv4 ends are searched in their mapped
        // form. A match in another state is already the result.
        if (owner.verdict != TcpPeerVerdict::NoMatch)
            return owner;
    }
    return FindInTcpTable("/proc/net/tcp6", tuple, true);
}

TcpPeerLookup::Netlink TcpPeerLookup::AskNetlink(const TcpFourTuple& tuple, TcpPeerOwner& owner) {
    // Opened at the first request and reused until an exchange fails.
    if (m_nNetlink < 0) {
        m_nNetlink = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (m_nNetlink < 0) {
            if (IsPolicyRefusal(errno))
                m_bNetlinkRefused = true;
            return Netlink::Failed;
        }
        timeval wait{0, kAnswerWaitMicroseconds};
        // Bounds each receive to 200 ms. When it runs out, recvmsg fails and the lookup goes on to
        // the tables instead of blocking the server thread.
        setsockopt(m_nNetlink, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    }
    SockDiagRequest request{};
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    // A new number per request lets ParseDatagram pass over replies to earlier ones.
    request.header.nlmsg_seq = ++m_nSeq;
    request.body.sdiag_family = static_cast<uint8_t>(tuple.family);
    request.body.sdiag_protocol = IPPROTO_TCP;
    // No state is filtered out, since DecideTcpPeer is the one to judge it.
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = htons(tuple.peerPort);
    request.body.id.idiag_dport = htons(tuple.localPort);
    // The request starts zeroed, so an IPv4 address leaves the other 12 bytes of its field at
    // zero.
    std::memcpy(request.body.id.idiag_src, tuple.peerAddress, AddressSize(tuple.family));
    std::memcpy(request.body.id.idiag_dst, tuple.localAddress, AddressSize(tuple.family));
    // No cookie means that the socket is identified by the addresses and ports alone.
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent = sendto(m_nNetlink, &request, sizeof(request), 0,
                          reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel));
    if (sent != static_cast<ssize_t>(sizeof(request))) {
        if (sent < 0 && IsPolicyRefusal(errno))
            m_bNetlinkRefused = true;
        CloseNetlink();
        return Netlink::Failed;
    }
    // Each pass uses up a turn, including an interrupted receive or a datagram from another
    // sender, so the loop cannot run on without end.
    for (int i = 0; i < kMaxDatagrams; ++i) {
        // Room for the one message and its attributes, many times over.
        alignas(nlmsghdr) uint8_t buffer[8192];
        sockaddr_nl from{};
        iovec iov = {buffer, sizeof(buffer)};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof(from);
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        ssize_t received = recvmsg(m_nNetlink, &message, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 || (message.msg_flags & MSG_TRUNC) != 0) {
            CloseNetlink();  // a late answer must not meet the next request
            return Netlink::Failed;
        }
        if (from.nl_pid != 0)
            continue;  // only the kernel answers
        int error = 0;
        if (!ParseDatagram(buffer, static_cast<size_t>(received), m_nSeq, tuple, owner, error))
            continue;
        // NoMatch and NotEstablished are full answers too; the tables are not asked for a second
        // opinion.
        if (owner.verdict != TcpPeerVerdict::Unavailable)
            return Netlink::Answered;
        if (IsPolicyRefusal(error))
            m_bNetlinkRefused = true;
        // The kernel did reply, so nothing is outstanding and the socket can stay open.
        return Netlink::Refused;
    }
    CloseNetlink();
    return Netlink::Failed;
}

}  // namespace zplatform
