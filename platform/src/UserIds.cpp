/*
 * Finds which user owns the other end of a local TCP connection. LookupTcpPeerUid asks the socket
 * for its two addresses, turns them into the hexadecimal text the kernel uses, and searches the
 * kernel's tables for the row of the peer's own socket, whose owner is the answer. Such a row
 * exists only when the peer runs on the same machine. IsLoopbackAddress is a separate test that
 * the lookup does not make itself.
 */
#include "zplatform/UserIds.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace zplatform {

namespace {

// One address as the kernel prints it in its tables: each 32-bit word of the
// address as stored, in hexadecimal, then the port.
struct TableAddress {
    // Four words of eight digits, plus the terminator; an IPv4 address fills only the first eight.
    char hex[33] = {};
    unsigned port = 0;
};

void HexWords(const unsigned char* bytes, size_t words, char* out) {
    for (size_t i = 0; i < words; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, bytes + 4 * i, 4);
        std::snprintf(out + 8 * i, 9, "%08X", word);
    }
}

// The forms under which `address` may appear: [0] in tcp (IPv4 only), [1] in tcp6.
bool ToTableAddresses(const sockaddr_storage& address, TableAddress& v4, TableAddress& v6,
                      bool& hasV4) {
    hasV4 = false;
    if (address.ss_family == AF_INET) {
        sockaddr_in in;
        std::memcpy(&in, &address, sizeof(in));
        HexWords(reinterpret_cast<const unsigned char*>(&in.sin_addr), 1, v4.hex);
        v4.port = ntohs(in.sin_port);
        // An IPv6 socket can carry an IPv4 connection; tcp6 then lists the address in its mapped
        // form, ::ffff:a.b.c.d.
        unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        std::memcpy(mapped + 12, &in.sin_addr, 4);
        HexWords(mapped, 4, v6.hex);
        v6.port = v4.port;
        hasV4 = true;
        return true;
    }
    if (address.ss_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, &address, sizeof(in6));
        HexWords(reinterpret_cast<const unsigned char*>(&in6.sin6_addr), 4, v6.hex);
        v6.port = ntohs(in6.sin6_port);
        // The reverse case: our socket is IPv6, but the peer's may be plain IPv4 and so be listed
        // in tcp.
        if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
            HexWords(reinterpret_cast<const unsigned char*>(&in6.sin6_addr) + 12, 1, v4.hex);
            v4.port = v6.port;
            hasV4 = true;
        }
        return true;
    }
    return false;
}

enum class Lookup { Found, NotFound, Unreadable };

// Finds the socket whose local end is `peer` and remote end is `local`.
Lookup FindInTable(const char* tablePath, const TableAddress& peer, const TableAddress& local,
                   uid_t& uid) {
    // Kernel tables, never under a host root.
    int fd = open(tablePath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Lookup::Unreadable;
    FILE* file = fdopen(fd, "r");
    if (!file) {
        // The stream owns the descriptor only once fdopen succeeds; after that fclose closes both.
        close(fd);
        return Lookup::Unreadable;
    }
    Lookup result = Lookup::NotFound;
    char line[512];
    // The first line holds the column names.
    bool header = true;
    while (std::fgets(line, sizeof(line), file)) {
        if (header) {
            header = false;
            continue;
        }
        char localHex[33] = {};
        char remoteHex[33] = {};
        unsigned localPort = 0;
        unsigned remotePort = 0;
        unsigned state = 0;
        unsigned long owner = 0;
        // Skipped fields do not count, so a complete row yields 6. The width of 32 leaves room for
        // the terminator.
        int n = std::sscanf(line,
                            " %*u: %32[0-9A-Fa-f]:%x %32[0-9A-Fa-f]:%x %x %*x:%*x %*x:%*x %*x %lu",
                            localHex, &localPort, remoteHex, &remotePort, &state, &owner);
        if (n != 6)
            continue;
        // Time-wait entries carry no owner (printed as 0) and listening ones
        // are not a connection.
        const unsigned kTimeWait = 0x06, kClose = 0x07, kListen = 0x0A;
        if (state == kTimeWait || state == kClose || state == kListen)
            continue;
        // The ends are swapped because the row belongs to the peer. If we are port 8080 and the
        // peer is port 40000, the row sought has local port 9C40 and remote port 1F90.
        if (localPort == peer.port && remotePort == local.port &&
            strcasecmp(localHex, peer.hex) == 0 && strcasecmp(remoteHex, local.hex) == 0) {
            uid = static_cast<uid_t>(owner);
            result = Lookup::Found;
            break;
        }
    }
    std::fclose(file);
    return result;
}

}  // namespace

bool IsLoopbackAddress(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        sockaddr_in in;
        std::memcpy(&in, &address, sizeof(in));
        return (ntohl(in.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, &address, sizeof(in6));
        if (IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) && in6.sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// `fd` must be connected, or getpeername fails. `uid` is written only when the result is true.
bool LookupTcpPeerUid(int fd, uid_t& uid) {
    sockaddr_storage peer{};
    sockaddr_storage local{};
    socklen_t peerLen = sizeof(peer);
    socklen_t localLen = sizeof(local);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0)
        return false;
    TableAddress peer4, peer6, local4, local6;
    bool peerHasV4 = false;
    bool localHasV4 = false;
    if (!ToTableAddresses(peer, peer4, peer6, peerHasV4) ||
        !ToTableAddresses(local, local4, local6, localHasV4))
        return false;
    // A miss or an unreadable table here is not final, since the peer's socket may be an IPv6 one
    // listed in tcp6.
    if (peerHasV4 && localHasV4 &&
        FindInTable("/proc/net/tcp", peer4, local4, uid) == Lookup::Found)
        return true;
    return FindInTable("/proc/net/tcp6", peer6, local6, uid) == Lookup::Found;
}

}  // namespace zplatform
