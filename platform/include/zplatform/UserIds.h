// User ids of the platform and the test for a loopback address (the owner
// of a loopback TCP peer is looked up by TcpPeerLookup.h).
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

// True for 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104.
bool IsLoopbackAddress(const struct sockaddr_storage& address);

}  // namespace zplatform
