// The owner of a loopback TCP peer, asked of the kernel by the connection's
// exact four-tuple. Part of the platform layer on every target: a device asks
// the same kernel as a host.
//
// The kernel's socket-diagnostics interface (NETLINK_SOCK_DIAG) answers the
// owner and the state of the one socket with that four-tuple in one round
// trip. Where it is refused (a device's policy may deny the socket, or the
// kernel lacks it) the table files /proc/net/tcp and tcp6 are read up to the
// matching entry instead, and the refusal is remembered.
//
// The rule, whichever answers: a peer is known only when exactly one entry
// has its four-tuple and that entry is established. A closed connection's
// entries (FIN_WAIT2, TIME_WAIT) are reported as owned by user 0, and a
// listening socket on the peer's port is not the peer: every other state, no
// entry and several entries refuse.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace zplatform {

// The two ends of a TCP connection as the server sees them. Both ends IPv4
// (also written as ::ffff:a.b.c.d): family AF_INET and the address in the
// first four bytes; otherwise AF_INET6.
struct TcpFourTuple {
    int family = 0;
    uint8_t peerAddress[16] = {};   // network order
    uint8_t localAddress[16] = {};  // network order
    uint16_t peerPort = 0;          // host order
    uint16_t localPort = 0;         // host order
};

// The connection of the socket `fd`; false when it has no TCP peer.
bool TcpFourTupleOf(int fd, TcpFourTuple& tuple);

enum class TcpPeerVerdict {
    Established,     // one established entry: `uid` is its owner
    NotEstablished,  // one entry, in another state (`state`)
    NoMatch,
    SeveralMatches,
    Unavailable,  // neither the kernel nor the tables answered
};

// The kernel's TCP states as it numbers them.
constexpr unsigned kTcpEstablished = 1;

struct TcpPeerOwner {
    TcpPeerVerdict verdict = TcpPeerVerdict::Unavailable;
    uid_t uid = 0;
    unsigned state = 0;
    bool bFromTables = false;  // answered by /proc/net, not by netlink
};

// The rule on the entries found for one four-tuple (the owner and state of
// the last one seen).
TcpPeerOwner DecideTcpPeer(size_t matches, unsigned state, uid_t uid);

// "ESTABLISHED", "FIN_WAIT2", ... ("?" for a number outside the table).
const char* TcpStateName(unsigned state);

// One socket-diagnostics answer (a netlink datagram of `size` bytes) to the
// request numbered `seq` for `tuple`: messages of other requests are
// ignored; an error answer of "no such socket" is NoMatch, any other error
// Unavailable, as is a datagram without an answer.
TcpPeerOwner ReadSockDiagAnswer(const void* data, size_t size, uint32_t seq,
                                const TcpFourTuple& tuple);

// Reads the kernel table file `path` (the tcp6 form of the addresses when
// `bV6Form`) up to the entry whose local end is the peer and whose remote end
// is ours. Unavailable when it cannot be opened.
TcpPeerOwner FindInTcpTable(const char* path, const TcpFourTuple& tuple, bool bV6Form);

// One per server thread: it keeps its netlink socket open between lookups.
// Not thread-safe.
class TcpPeerLookup {
  public:
    enum class Source {
        Kernel,  // netlink, the table files where netlink is refused
        Tables,  // the table files only
    };

    explicit TcpPeerLookup(Source source = Source::Kernel);
    ~TcpPeerLookup();
    TcpPeerLookup(const TcpPeerLookup&) = delete;
    TcpPeerLookup& operator=(const TcpPeerLookup&) = delete;

    void SetSource(Source source);
    TcpPeerOwner Find(int fd);
    TcpPeerOwner Find(const TcpFourTuple& tuple);

  private:
    enum class Netlink { Answered, Refused, Failed };
    Netlink AskNetlink(const TcpFourTuple& tuple, TcpPeerOwner& owner);
    void CloseNetlink();

    Source m_source;
    int m_nNetlink = -1;
    bool m_bNetlinkRefused = false;
    uint32_t m_nSeq = 0;
};

}  // namespace zplatform
