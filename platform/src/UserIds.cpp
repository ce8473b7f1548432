/*
 * Tells whether a socket address is loopback from its family and bytes alone; families other than
 * IPv4 and IPv6 give false.
 */
#include "zplatform/UserIds.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace zplatform {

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
        // An IPv4-mapped address carries its four IPv4 bytes from index 12.
        return IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) && in6.sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

}  // namespace zplatform
