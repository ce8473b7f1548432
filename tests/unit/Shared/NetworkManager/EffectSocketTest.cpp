// A shared-memory region handed to an effect over its Unix socket, end to
// end: descriptor messages and region closes through the server, the parser
// and the effect's executor; descriptors never leak, whatever the peer sends.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/CEffectSocketExecute.h"
#include "Shared/NetworkManager/CUnixServer.h"
#include "Shared/NetworkManager/CZAServer.h"
#include "Shared/ZelmEffects/CCommandEffectInterfaceExecute.h"
#include "Shared/ZelmEffects/ZelmAshmemRegions.h"
#include "support/OpenDescriptors.h"

namespace OrvexFX {
namespace {

using namespace std::chrono_literals;

// Copies the four bytes in host order, so U32(4) on a little-endian machine is 04 00 00 00.
std::string U32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

using zelmtest::OpenDescriptorCount;

// Polls every 5 ms for about 10 s, then asks once more. A predicate that succeeds is called twice
// in a row, so it must have no side effects.
template <class Pred>
bool Eventually(Pred pred) {
    for (int i = 0; i < 2000 && !pred(); ++i)
        std::this_thread::sleep_for(5ms);
    return pred();
}

// The name is copied behind sun_path[0], which stays zero and marks it as abstract. The length has
// to be exact, because the kernel takes each counted byte as part of the name: 16 characters give
// 2 + 1 + 16 = 19.
int Connect(const std::string& name) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The message carries a duplicate of fd, so the caller still owns and closes its own.
void SendWithFd(int socketFd, const std::string& bytes, int fd) {
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec iov = {const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* cmsg = CMSG_FIRSTHDR(&message);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(cmsg), &fd, sizeof(int));
    ASSERT_EQ(sendmsg(socketFd, &message, MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Without MFD_ALLOW_SEALING the F_ADD_SEALS call would fail. The shrink seal keeps the pages
// behind a mapping from being cut away.
int SealedMemfd(off_t size) {
    int fd = memfd_create("zelm-socket-test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && (ftruncate(fd, size) != 0 || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(EffectSocketTest, RegionArrivesClosesAndNothingLeaks) {
    const std::string name = "zelm-effect-" + std::to_string(getpid());
    ZelmAshmemRegions regions;
    auto effectExecute = std::make_shared<CCommandEffectInterfaceExecute>(name, &regions);
    auto socket = std::make_shared<CUnixServer>(std::make_shared<CCommandsParser>(), name, true);
    CZAServer server(socket, std::make_shared<CEffectSocketExecute>(effectExecute));
    ASSERT_TRUE(server.Enable());
    // Taken after Enable, so the server's own sockets belong to the baseline.
    const int before = OpenDescriptorCount();

    int client = Connect(name);
    ASSERT_GE(client, 0);
    int memfd = SealedMemfd(4096);
    if (memfd < 0)
        GTEST_SKIP() << "no sealed memfd on this host";
    // Sixteen bytes: the tag, the size 4096, the name length 4 and the name.
    SendWithFd(client, "SMSM" + U32(4096) + U32(4) + "meta", memfd);
    ASSERT_TRUE(Eventually([&] { return regions.GetCount() == 1; }));
    // The region is the memfd's memory.
    void* map = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0);
    ASSERT_NE(map, MAP_FAILED);
    std::memcpy(map, "abc", 3);
    char copy[3] = {};
    EXPECT_TRUE(regions.ReadAshmemMemory("meta", copy, 3));
    EXPECT_EQ(std::string(copy, 3), "abc");
    munmap(map, 4096);

    // Malformed descriptor messages and reconnects leave no descriptor behind.
    for (int i = 0; i < 200; ++i) {
        // Even rounds send two bytes of a tag, odd rounds a whole message with a wrong tag. Each
        // carries a descriptor, so a missed close adds up.
        SendWithFd(client, i % 2 ? "XXXX" + U32(4096) + U32(4) + "meta" : "SM", memfd);
        // Reconnects after rounds 49, 99, 149 and 199; the last one gives the close command a
        // connection with no leftover bytes.
        if (i % 50 == 49) {
            close(client);
            client = Connect(name);
            ASSERT_GE(client, 0);
        }
    }
    // A region close by name, framed.
    const std::string closeCommand = U32(17) + U32(4) + "meta";
    // The command is 4 + 4 + 4 = 12 bytes, so 20 go out with the eight-byte frame header. The
    // temporary string lives until send returns.
    send(client,
         ("\xA1\xEC\xCA\x11" + U32(static_cast<uint32_t>(closeCommand.size())) + closeCommand)
             .data(),
         8 + closeCommand.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(Eventually([&] { return regions.GetCount() == 0; }));
    close(client);
    close(memfd);
    // Polled because the server drops its end on its own thread; the test's two descriptors must
    // be closed first or they would count.
    EXPECT_TRUE(Eventually([&] { return OpenDescriptorCount() == before; }))
        << OpenDescriptorCount() << " open, " << before << " before";
    EXPECT_TRUE(server.Disable());
}

}  // namespace
}  // namespace OrvexFX
