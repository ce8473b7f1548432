// User ids of the platform and the lookup of a loopback TCP peer's owner.
// Part of the platform layer on every target: a device reads the same
// kernel tables as a host.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

namespace zplatform {

// Android's fixed user ids.
constexpr uid_t kAidRoot = 0;
constexpr uid_t kAidSystem = 1000;
constexpr uid_t kAidMedia = 1013;
constexpr uid_t kAidAudioserver = 1041;
constexpr uid_t kAidShell = 2000;

// The user that owns the socket at the other end of the TCP connection `fd`,
// found in the kernel's socket tables (/proc/net/tcp and tcp6) by the pair of addresses and ports,
// IPv4 peers also as
// ::ffff:a.b.c.d. False when the tables cannot be read or hold no live
// socket for the pair: the caller then refuses the peer.
bool LookupTcpPeerUid(int fd, uid_t& uid);

// True for 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104.
bool IsLoopbackAddress(const struct sockaddr_storage& address);

}  // namespace zplatform
