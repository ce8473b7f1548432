// The socket servers with real clients on this machine: TCP on a free
// loopback port, Unix sockets under a file-system name and an abstract
// name; refused peers, clients that vanish or never read, and Disable while
// clients keep sending.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/CNetworkManager.h"
#include "Shared/NetworkManager/CTCPServer.h"
#include "Shared/NetworkManager/CUnixServer.h"
#include "Shared/NetworkManager/CZAServer.h"
#include "support/Gate.h"
#include "support/SocketClients.h"
#include "support/TempDir.h"

namespace OrvexFX {
namespace {

using namespace zelmtest;

using namespace std::chrono_literals;

// Four bytes in host order, the form in which the tests write command numbers and parameter ids:
// U32(10) + U32(99) is an eight-byte request for parameter 99.
std::string U32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Records commands; a request for a parameter is answered with the id and
// the id as value, repeated `replyCopies` times in one reply.
class StubExecute : public ICommandsExecute {
  public:
    // Runs on the server's thread while the test thread reads the records, hence the lock. It is
    // held across Send too, so Commands() and SendResults() wait while a reply is stuck.
    void Execute(CDataSocket* pData) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vCommands.push_back(pData->m_pData->nCommand);
        if (pData->m_pData->nCommand == CMD_REQUEST_PARAMETER && pData->m_pServer) {
            // One answer is 4 + 4 + 8 = 16 bytes: the command, the id and the id again as a
            // double. This is why the tests read 16 bytes for a single reply.
            std::string one = U32(CMD_GET_PARAMETER) + U32(pData->m_pData->nParameterId);
            double value = pData->m_pData->nParameterId;
            one.append(reinterpret_cast<const char*>(&value), 8);
            std::string reply;
            for (size_t i = 0; i < m_nReplyCopies; ++i)
                reply += one;
            m_vSendResults.push_back(pData->m_pServer->Send(pData->m_nSocket, reply.data(),
                                                            static_cast<unsigned>(reply.size())));
        }
    }
    // Returns a copy made under the lock, so a test can compare it while commands still arrive.
    std::vector<uint32_t> Commands() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vCommands;
    }
    // One entry for each reply attempted, in order; false means that Send reported failure.
    std::vector<bool> SendResults() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vSendResults;
    }
    // Set this before Enable: tests write it without the lock, and the server's thread reads it
    // for each request.
    size_t m_nReplyCopies = 1;

  private:
    std::mutex m_mutex;
    std::vector<uint32_t> m_vCommands;
    std::vector<bool> m_vSendResults;
};

// Port 0 lets the kernel pick a free port, so tests ask GetBoundPort() once the socket listens.
// The member initialisers run before the constructor body, so execute exists when the server
// receives it.
struct TcpRig {
    TcpRig() {
        socket = std::make_shared<CTCPServer>(std::make_shared<CCommandsParser>(), 0);
        server = std::make_shared<CZAServer>(socket, execute);
    }
    std::shared_ptr<StubExecute> execute = std::make_shared<StubExecute>();
    std::shared_ptr<CTCPServer> socket;
    std::shared_ptr<CZAServer> server;
};

TEST(SocketServerTest, TcpServesEveryFormAndReplies) {
    TcpRig rig;
    ASSERT_TRUE(rig.server->Enable());
    EXPECT_TRUE(rig.server->Enable());  // already running: no second socket
    // Unlike Enable on a running server, which counts as success, a second Listen on the open
    // socket reports false.
    EXPECT_FALSE(rig.socket->Listen());
    int fd = ConnectTcp(rig.socket->GetBoundPort());
    ASSERT_GE(fd, 0);
    // Text, bare and framed in one segment, then a request that is answered.
    SendAll(fd, "soundmode 2\n" + U32(14) + U32(1) + "\xA1\xEC\xCA\x11" + U32(8) + U32(12) +
                    U32(3) + U32(10) + U32(99));
    // Only the last of the four commands is answered. Once its 16 bytes are here the other three
    // have been recorded, so Commands() needs no polling.
    std::string reply = ReadBytes(fd, 16);
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_EQ(reply.substr(0, 8), U32(2) + U32(99));
    // The text "soundmode 2" is recorded as 12, the same number as the framed command. The bare
    // commands are 14 and 10, and the order is that of the bytes sent.
    EXPECT_EQ(rig.execute->Commands(), (std::vector<uint32_t>{12, 14, 12, 10}));
    close(fd);
    // The server learns of the close on its own thread, so the client count drops a little later.
    EXPECT_TRUE(Eventually([&] { return !rig.socket->HasClients(); }));
    EXPECT_TRUE(rig.server->Disable());
    EXPECT_FALSE(rig.server->IsEnabled());
    EXPECT_TRUE(rig.server->Enable());  // reopens after a disable
}

TEST(SocketServerTest, PeerNotInTheAllowListIsRefusedBeforeAnyByte) {
    TcpRig rig;
    // The client runs under getuid(), so a list holding only the next uid has no match for it.
    rig.socket->SetAllowedUids({getuid() + 1});
    ASSERT_TRUE(rig.server->Enable());
    int fd = ConnectTcp(rig.socket->GetBoundPort());
    ASSERT_GE(fd, 0);
    // The result is ignored because the server may already have closed the connection;
    // MSG_NOSIGNAL turns the SIGPIPE of that case into a plain error.
    send(fd, "soundmode 2\n", 12, MSG_NOSIGNAL);
    EXPECT_TRUE(PeerClosed(fd));
    close(fd);
    EXPECT_TRUE(rig.execute->Commands().empty());
}

TEST(SocketServerTest, ClientThatLeavesBeforeItsReplyDoesNotHurtTheServer) {
    TcpRig rig;
    ASSERT_TRUE(rig.server->Enable());
    // Whether the reply is written before or after the reset depends on timing, so the exchange is
    // repeated.
    for (int i = 0; i < 20; ++i) {
        int fd = ConnectTcp(rig.socket->GetBoundPort());
        ASSERT_GE(fd, 0);
        SendAll(fd, U32(10) + U32(static_cast<uint32_t>(i)));
        // Linger switched on with a time of zero makes close send a reset in place of the normal
        // shutdown.
        linger hard{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        close(fd);  // reset: the reply meets a dead socket
    }
    // Still serving: a well-behaved client gets its answer.
    int fd = ConnectTcp(rig.socket->GetBoundPort());
    SendAll(fd, U32(10) + U32(5));
    EXPECT_EQ(ReadBytes(fd, 16).size(), 16u);
    close(fd);
}

TEST(SocketServerTest, ClientThatNeverReadsIsClosedAndDisableDoesNotWait) {
    TcpRig rig;
    rig.execute->m_nReplyCopies = 4096;  // 64 KiB a reply
    ASSERT_TRUE(rig.server->Enable());
    int fd = ConnectTcp(rig.socket->GetBoundPort());
    ASSERT_GE(fd, 0);
    // A small receive buffer on the client makes the replies back up into the server's sending
    // side sooner.
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    // 64 requests are only 512 bytes to send but ask for 64 * 64 KiB = 4 MiB of replies, which
    // nobody reads.
    std::string requests;
    for (int i = 0; i < 64; ++i)
        requests += U32(10) + U32(1);
    send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
    // Waits until the latest Send has given up. The first replies may still succeed while the
    // socket buffers have room, so the last result is the one to look at.
    EXPECT_TRUE(Eventually([&] {
        auto results = rig.execute->SendResults();
        return !results.empty() && !results.back();
    }));
    // A failed reply has to cost the client its connection; otherwise it would go on holding one
    // of the client places.
    EXPECT_TRUE(Eventually([&] { return !rig.socket->HasClients(); }));
    EXPECT_TRUE(rig.server->Disable());
    close(fd);
}

TEST(SocketServerTest, ClientBufferIsCapped) {
    TcpRig rig;
    ASSERT_TRUE(rig.server->Enable());
    // A keyword that never gets its newline.
    int fd = ConnectTcp(rig.socket->GetBoundPort());
    std::string junk = "param " + std::string(CBaseServer::kMaxBufferedBytes, '1');
    send(fd, junk.data(), junk.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(PeerClosed(fd));
    close(fd);
}

// Every slot taken: an allowed newcomer takes the slot of the client that
// has gone longest without completing a request; the others keep theirs. A
// refused one takes none.
TEST(SocketServerTest, NewcomerToAFullServerClosesTheLongestIdleClient) {
    TcpRig rig;
    ASSERT_TRUE(rig.server->Enable());
    const uint16_t port = rig.socket->GetBoundPort();
    std::vector<int> clients;
    for (size_t i = 0; i < CBaseServer::kMaxClients; ++i) {
        clients.push_back(ConnectTcp(port));
        ASSERT_GE(clients.back(), 0);
        EXPECT_TRUE(Eventually([&] { return rig.socket->GetClientCount() == i + 1; }));
    }
    // Every client but the second completes a request.
    auto othersServed = [&](uint32_t id) {
        for (size_t i = 0; i < clients.size(); ++i) {
            if (i == 1)
                continue;
            SendAll(clients[i], U32(10) + U32(id));
            EXPECT_EQ(ReadBytes(clients[i], 16).substr(4, 4), U32(id)) << "client " << i;
        }
    };
    othersServed(1);  // after the second connected
    int newcomer = ConnectTcp(port);
    ASSERT_GE(newcomer, 0);
    SendAll(newcomer, U32(10) + U32(77));
    EXPECT_EQ(ReadBytes(newcomer, 16).substr(4, 4), U32(77));
    EXPECT_TRUE(PeerClosed(clients[1]));
    othersServed(5);
    EXPECT_EQ(rig.socket->GetClientCount(), CBaseServer::kMaxClients);
    // A refused newcomer takes nobody's slot.
    rig.socket->SetAllowedUids({getuid() + 1});
    int refused = ConnectTcp(port);
    ASSERT_GE(refused, 0);
    EXPECT_TRUE(PeerClosed(refused));
    close(refused);
    SendAll(newcomer, U32(10) + U32(78));
    EXPECT_EQ(ReadBytes(newcomer, 16).substr(4, 4), U32(78));
    othersServed(6);
    close(newcomer);
    for (int c : clients)
        close(c);
}

// A client that completes no request within the idle limit is closed, also
// while it trickles bytes of one; the limit counts from its last request.
TEST(SocketServerTest, ClientWithoutARequestWithinTheIdleLimitIsClosed) {
    TcpRig rig;
    rig.socket->SetIdleLimit(std::chrono::milliseconds(200));
    ASSERT_TRUE(rig.server->Enable());
    int quiet = ConnectTcp(rig.socket->GetBoundPort());
    int trickle = ConnectTcp(rig.socket->GetBoundPort());
    ASSERT_GE(quiet, 0);
    ASSERT_GE(trickle, 0);
    SendAll(trickle, U32(10) + U32(1));
    EXPECT_EQ(ReadBytes(trickle, 16).size(), 16u);
    bool closed = false;
    for (int i = 0; i < 2000 && !closed; ++i) {
        closed = send(trickle, "s", 1, MSG_NOSIGNAL) < 0;  // bytes that never make a command
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(PeerClosed(quiet));
    EXPECT_TRUE(Eventually([&] { return !rig.socket->HasClients(); }));
    EXPECT_TRUE(rig.execute->Commands() == std::vector<uint32_t>{10});
    close(quiet);
    close(trickle);
}

TEST(SocketServerTest, DisableUnderLoadReturnsAndDropsPendingCommands) {
    TcpRig rig;
    ASSERT_TRUE(rig.server->Enable());
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    const uint16_t port = rig.socket->GetBoundPort();
    for (int i = 0; i < 8; ++i) {
        senders.emplace_back([&stop, port] {
            int fd = ConnectTcp(port);
            if (fd < 0)
                return;
            std::string batch;
            for (int k = 0; k < 100; ++k)
                batch += U32(12) + U32(1);
            // Connected until told to stop: a client that has closed
            // before the server accepts it is refused.
            while (!stop.load()) {
                if (send(fd, batch.data(), batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
                    continue;
                if (errno != EAGAIN)
                    break;
                std::this_thread::sleep_for(1ms);
            }
            close(fd);
        });
    }
    EXPECT_TRUE(Eventually([&] { return rig.execute->Commands().size() > 100; }));
    EXPECT_TRUE(rig.server->Disable());
    size_t after = rig.execute->Commands().size();
    stop = true;
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(rig.execute->Commands().size(), after);
}

// Binds a Unix socket at `path` and, unless `listen`, closes it leaving the
// file behind as a crashed process would. The listener, 0 once closed, -1
// on failure.
int LeaveSocketFile(const std::string& path, bool listen) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        (listen && ::listen(fd, 4) != 0)) {
        close(fd);
        return -1;
    }
    if (listen)
        return fd;
    close(fd);
    return 0;
}

// Unix servers of this process's user in `dir`; the TCP servers on free ports.
CNetworkSettings UnixSettings(const zelmtest::TempDir& dir) {
    CNetworkSettings settings;
    settings.nZAMPort = 0;
    settings.nZVMPort = 0;
    settings.vUnixAllowedUids = {getuid()};
    settings.strSocketFolder = dir.Path();
    return settings;
}

TEST(SocketServerTest, UnixServersUnderFileAndAbstractNames) {
    zelmtest::TempDir dir("zelm-unix");
    CNetworkManager manager(UnixSettings(dir));
    auto execute = std::make_shared<StubExecute>();

    // Names outside the folder, with dot parts or relative folders are refused.
    for (const std::string& bad :
         {std::string("../x"), dir.Path() + "/../x", std::string("a/b"),
          std::string("/tmp/elsewhere"), std::string(".."), std::string("")})
        EXPECT_FALSE(manager.CreateAndListenUnixServerSocket(bad, execute, false)) << bad;

    // A stale socket file does not block the bind; a regular file is never removed.
    ASSERT_EQ(LeaveSocketFile(dir.Path("tune"), false), 0);
    ASSERT_TRUE(manager.CreateAndListenUnixServerSocket("tune", execute, false));
    EXPECT_FALSE(manager.CreateAndListenUnixServerSocket("tune", execute, false));
    struct stat st;
    ASSERT_EQ(lstat(dir.Path("tune").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    ASSERT_TRUE(manager.CreateAndListenUnixServerSocket(dir.Path() + "/tune2", execute, false));
    const std::string abstractName = "zelm-test-" + std::to_string(getpid());
    ASSERT_TRUE(manager.CreateAndListenUnixServerSocket(abstractName, execute, true));

    int fsClient = ConnectUnix(dir.Path("tune"), false);
    int abstractClient = ConnectUnix(abstractName, true);
    ASSERT_GE(fsClient, 0);
    ASSERT_GE(abstractClient, 0);
    SendAll(fsClient, U32(10) + U32(3));
    SendAll(abstractClient, U32(10) + U32(4));
    EXPECT_EQ(ReadBytes(fsClient, 16).substr(4, 4), U32(3));
    EXPECT_EQ(ReadBytes(abstractClient, 16).substr(4, 4), U32(4));
    close(fsClient);
    close(abstractClient);

    EXPECT_EQ(manager.CloseUnixServersOf(execute.get()), 3u);
    EXPECT_NE(lstat(dir.Path("tune").c_str(), &st), 0);  // removed at close
    EXPECT_FALSE(manager.CloseUnixServerSocket("tune"));

    // A file that is not a socket is left alone and the bind fails.
    ASSERT_TRUE(dir.Write("plain", "data"));
    EXPECT_FALSE(manager.CreateAndListenUnixServerSocket("plain", execute, false));
    EXPECT_EQ(zelmtest::ReadWholeFile(dir.Path("plain")), "data");

    // At most eight at once.
    for (size_t i = 0; i < CNetworkManager::kMaxUnixServers; ++i)
        EXPECT_TRUE(manager.CreateAndListenUnixServerSocket(abstractName + std::to_string(i),
                                                            execute, true));
    EXPECT_FALSE(manager.CreateAndListenUnixServerSocket(abstractName + "x", execute, true));
}

// One socket file, one server: a second name for a served path is refused
// and the first server stays reachable; a file another program listens on
// is never taken over, one nobody listens on is.
TEST(SocketServerTest, UnixSocketFileIsServedOnceAndNeverTakenFromALiveListener) {
    zelmtest::TempDir dir("zelm-unix-names");
    CNetworkManager manager(UnixSettings(dir));
    auto first = std::make_shared<StubExecute>();
    auto second = std::make_shared<StubExecute>();

    ASSERT_TRUE(manager.CreateAndListenUnixServerSocket("dup", first, false));
    EXPECT_FALSE(manager.CreateAndListenUnixServerSocket(dir.Path("dup"), second, false));
    EXPECT_EQ(manager.GetUnixServerCount(), 1u);
    int client = ConnectUnix(dir.Path("dup"), false);
    ASSERT_GE(client, 0);
    SendAll(client, U32(10) + U32(6));
    EXPECT_EQ(ReadBytes(client, 16).substr(4, 4), U32(6));
    close(client);
    EXPECT_EQ(first->Commands().size(), 1u);
    EXPECT_TRUE(second->Commands().empty());
    // Once closed, the path may be served under its other name.
    EXPECT_TRUE(manager.CloseUnixServerSocket("dup"));
    EXPECT_TRUE(manager.CreateAndListenUnixServerSocket(dir.Path("dup"), second, false));

    int foreign = LeaveSocketFile(dir.Path("theirs"), true);
    ASSERT_GT(foreign, 0);
    EXPECT_FALSE(manager.CreateAndListenUnixServerSocket("theirs", first, false));
    int theirClient = ConnectUnix(dir.Path("theirs"), false);
    EXPECT_GE(theirClient, 0);  // still theirs
    int accepted = accept(foreign, nullptr, nullptr);
    EXPECT_GE(accepted, 0);
    close(accepted);
    close(theirClient);
    close(foreign);

    // Now nobody listens behind the file: it is taken.
    EXPECT_TRUE(manager.CreateAndListenUnixServerSocket("theirs", first, false));
    client = ConnectUnix(dir.Path("theirs"), false);
    ASSERT_GE(client, 0);
    SendAll(client, U32(10) + U32(8));
    EXPECT_EQ(ReadBytes(client, 16).substr(4, 4), U32(8));
    close(client);
}

TEST(SocketServerTest, UnixPeerRefusedByItsCredentials) {
    const std::string name = "zelm-refuse-" + std::to_string(getpid());
    auto execute = std::make_shared<StubExecute>();
    auto socket = std::make_shared<CUnixServer>(std::make_shared<CCommandsParser>(), name, true);
    // An abstract socket has no file whose mode could keep peers out, so the refusal has to come
    // from the uid the kernel reports for the peer.
    socket->SetAllowedUids({getuid() + 1});
    CZAServer server(socket, execute);
    ASSERT_TRUE(server.Enable());
    int fd = ConnectUnix(name, true);
    // Connecting works even for a peer that will be refused, since the check comes only when the
    // server accepts it.
    ASSERT_GE(fd, 0);
    send(fd, "apodump\n", 8, MSG_NOSIGNAL);
    EXPECT_TRUE(PeerClosed(fd));
    close(fd);
    EXPECT_TRUE(execute->Commands().empty());
}

TEST(SocketServerTest, UnixSocketPathOf107Accepted108Refused) {
    CUnixServer server(std::make_shared<CCommandsParser>(), "", true);
    // sun_path holds 108 bytes on Linux, and an abstract name spends one on its leading zero,
    // which leaves 107.
    server.SetSocketPath(std::string(107, 'a'), true);
    EXPECT_EQ(server.GetSocketPath().size(), 107u);
    server.SetSocketPath(std::string(108, 'b'), true);
    // The refused name must leave the earlier one in place: the size stays 107 and Listen below
    // binds the name made of "a".
    EXPECT_EQ(server.GetSocketPath().size(), 107u);
    ASSERT_TRUE(server.Listen());
    server.Close();
}

TEST(SocketServerTest, DescriptorsArriveAsCommand16AndTruncatedOnesAreClosed) {
    const std::string name = "zelm-fds-" + std::to_string(getpid());
    // Records how many descriptors each message brought and the bytes that came with them, but
    // does not keep the descriptors.
    class Keep : public ICommandsExecute {
      public:
        void Execute(CDataSocket* pData) override {
            std::lock_guard<std::mutex> lock(m);
            if (pData->m_pData->nCommand == CMD_SET_FDS) {
                counts.push_back(pData->m_pData->vFDs.size());
                tags.push_back(pData->m_pData->strFDData);
            }
        }
        std::mutex m;
        std::vector<size_t> counts;
        std::vector<std::string> tags;
    };
    auto keep = std::make_shared<Keep>();
    auto socket = std::make_shared<CUnixServer>(std::make_shared<CCommandsParser>(), name, true);
    CZAServer server(socket, keep);
    ASSERT_TRUE(server.Enable());
    int fd = ConnectUnix(name, true);
    ASSERT_GE(fd, 0);
    // Opens `count` descriptors and sends them all with one message. The message holds its own
    // duplicates, so the originals can be closed as soon as sendmsg returns.
    auto sendFds = [fd](size_t count, const std::string& bytes) {
        std::vector<int> fds;
        for (size_t i = 0; i < count; ++i)
            fds.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
        // Sized at run time because the count varies. CMSG_SPACE includes the padding after the
        // data, whereas cmsg_len below must leave it out.
        std::vector<char> control(CMSG_SPACE(sizeof(int) * count));
        iovec iov = {const_cast<char*>(bytes.data()), bytes.size()};
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* cmsg = CMSG_FIRSTHDR(&message);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * count);
        std::memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * count);
        // Holds for the oversized message too: sending it succeeds, and the descriptors are cut
        // off only where the receiver's control buffer is too small.
        EXPECT_EQ(sendmsg(fd, &message, MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        for (int f : fds)
            close(f);
    };
    sendFds(2, "two");
    // The first message has to be recorded before the oversized one goes out.
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(keep->m);
        return keep->counts.size() == 1;
    }));
    // More than the control buffer holds: refused, its descriptors closed.
    sendFds(CBaseServer::kMaxFDsPerMessage + 4, "many");
    // Sent on the same connection after the refused message. Since a stream keeps its order, the
    // arrival of "one" shows that "many" has been dealt with and that the connection survived it.
    sendFds(1, "one");
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(keep->m);
        return keep->counts.size() == 2;
    }));
    {
        std::lock_guard<std::mutex> lock(keep->m);
        // Had the oversized message been passed on with a part of its descriptors, a further entry
        // would stand between these two.
        EXPECT_EQ(keep->counts, (std::vector<size_t>{2, 1}));
        EXPECT_EQ(keep->tags, (std::vector<std::string>{"two", "one"}));
    }
    close(fd);
}

TEST(SocketServerTest, DisableWhileACommandWaitsOnTheDisablersLock) {
    // The command thread wants a lock that the disabling thread holds (the
    // manager's, in the library): it gives up once its server is stopping.
    std::mutex managerLock;
    std::atomic<bool> waiting{false};
    std::atomic<bool> gaveUp{false};
    class Blocked : public ICommandsExecute {
      public:
        Blocked(std::mutex& lock, std::atomic<bool>& waiting, std::atomic<bool>& gaveUp)
            : m_rLock(lock), m_rWaiting(waiting), m_rGaveUp(gaveUp) {}
        void Execute(CDataSocket* pData) override {
            // Set before the first attempt at the lock, so the test calls Disable only once the
            // command is running.
            m_rWaiting = true;
            // The callback uses try_lock so that the wait can be broken off between attempts. On
            // true this thread owns the mutex and has to unlock it; on false it does not, and
            // unlocking would be undefined behaviour.
            if (pData->m_pServer->LockUnlessStopping([this] { return m_rLock.try_lock(); }))
                m_rLock.unlock();
            else
                m_rGaveUp = true;
        }

      private:
        std::mutex& m_rLock;
        std::atomic<bool>& m_rWaiting;
        std::atomic<bool>& m_rGaveUp;
    };
    auto socket = std::make_shared<CTCPServer>(std::make_shared<CCommandsParser>(), 0);
    CZAServer server(socket, std::make_shared<Blocked>(managerLock, waiting, gaveUp));
    ASSERT_TRUE(server.Enable());
    int fd = ConnectTcp(socket->GetBoundPort());
    ASSERT_GE(fd, 0);
    // Taken before the command is sent, so try_lock cannot succeed, and by the same thread that
    // calls Disable. If the command waited on with a plain lock, the two threads would block each
    // other for good.
    std::lock_guard<std::mutex> held(managerLock);
    SendAll(fd, "apodump\n");
    ASSERT_TRUE(Eventually([&] { return waiting.load(); }));
    EXPECT_TRUE(server.Disable());  // returns: the command let go
    // Read without polling, because Disable returns only after the command has ended.
    EXPECT_TRUE(gaveUp.load());
    close(fd);
}

// Runs `action` on the server's thread for the first command, then holds
// the thread in a gate.
class SelfStopping : public ICommandsExecute {
  public:
    explicit SelfStopping(std::function<void()> action) : m_action(std::move(action)) {}
    void Execute(CDataSocket*) override {
        // The flag is set before the action runs, so the action happens once at most; later
        // commands return here without touching the gate.
        if (m_bDone.exchange(true))
            return;
        m_action();
        // Comes after the action, so a test that has seen the gate entered knows that the action
        // has returned.
        m_gate.Pass();
    }
    // Public so that the test can wait for the thread, release it and ask whether it got through.
    Gate m_gate;

  private:
    std::function<void()> m_action;
    std::atomic<bool> m_bDone{false};
};

// A command that stops its own server leaves the thread to whoever stops or
// destroys the server next, who waits for it (a thread left running could
// outlive the library): the server itself, its disabler, or the network
// manager for a Unix server closed by name.
TEST(SocketServerTest, ServerStoppedByItsOwnCommandIsJoinedByTheNextStopper) {
    struct Case {
        const char* what;
        bool bUnix;
    };
    for (const Case& c : {Case{"TCP server disabled by its command", false},
                          Case{"Unix server closed by name by its command", true}}) {
        SCOPED_TRACE(c.what);
        CNetworkSettings settings;
        settings.nZAMPort = 0;
        settings.nZVMPort = 0;
        settings.vUnixAllowedUids = {getuid()};
        auto manager = std::make_unique<CNetworkManager>(settings);
        const std::string name = "zelm-self-" + std::to_string(getpid());
        // Stays null in the Unix case, where the manager owns the server. Resetting it in the
        // stopper then does nothing, and the manager's destructor has to do the waiting.
        std::shared_ptr<CZAServer> server;
        // Captures by reference because `server` is assigned only after this executor exists; it
        // is read when the first command arrives.
        auto execute = std::make_shared<SelfStopping>([&] {
            if (c.bUnix)
                EXPECT_TRUE(manager->CloseUnixServerSocket(name));
            else
                EXPECT_TRUE(server->Disable());
        });
        int fd = -1;
        if (c.bUnix) {
            ASSERT_TRUE(manager->CreateAndListenUnixServerSocket(name, execute, true));
            fd = ConnectUnix(name, true);
        } else {
            auto socket = std::make_shared<CTCPServer>(std::make_shared<CCommandsParser>(), 0);
            server = std::make_shared<CZAServer>(socket, execute);
            ASSERT_TRUE(server->Enable());
            fd = ConnectTcp(socket->GetBoundPort());
        }
        ASSERT_GE(fd, 0);
        SendAll(fd, "soundmode 1\n");
        // From here the server has been stopped by its own command, but its thread is still held
        // inside Execute.
        execute->m_gate.WaitStarted();
        std::atomic<bool> threadEnded{false};
        // The resets are expected to block until the gate opens, so they need a thread of their
        // own; on this one they would keep Release below from being reached.
        std::thread stopper([&] {
            server.reset();
            manager.reset();
            // Read right after the resets: true only if they waited for the command to leave the
            // gate.
            threadEnded = execute->m_gate.Finished();
        });
        // A stopper that does not wait would be done by now.
        std::this_thread::sleep_for(50ms);
        // Opened only after the pause. A stopper that did not wait would have read Finished() as
        // false during those 50 ms and fail the check below.
        execute->m_gate.Release();
        stopper.join();
        EXPECT_TRUE(threadEnded.load());
        close(fd);
    }
}

// Off and on again in one command: the thread goes on serving, on the new
// socket, and the final Disable still waits for it.
TEST(SocketServerTest, ServerSwitchedOffAndOnByItsOwnCommandKeepsServing) {
    auto socket = std::make_shared<CTCPServer>(std::make_shared<CCommandsParser>(), 0);
    auto stub = std::make_shared<StubExecute>();
    std::shared_ptr<CZAServer> server;
    std::atomic<bool> reenabled{false};
    // Disable is called on the very thread it would normally wait for, so it has to return without
    // joining, and Enable has to work while that thread is still inside Execute.
    auto execute = std::make_shared<SelfStopping>([&] {
        EXPECT_TRUE(server->Disable());
        reenabled = server->Enable();
    });
    // Passes each command to the recording executor first and then to the one that restarts the
    // server. On the later request the second call returns at once, since its action has already
    // run.
    class Chain : public ICommandsExecute {
      public:
        Chain(std::shared_ptr<SelfStopping> first, std::shared_ptr<StubExecute> then)
            : m_pFirst(std::move(first)), m_pThen(std::move(then)) {}
        void Execute(CDataSocket* pData) override {
            m_pThen->Execute(pData);
            m_pFirst->Execute(pData);
        }

      private:
        std::shared_ptr<SelfStopping> m_pFirst;
        std::shared_ptr<StubExecute> m_pThen;
    };
    server = std::make_shared<CZAServer>(socket, std::make_shared<Chain>(execute, stub));
    ASSERT_TRUE(server->Enable());
    int fd = ConnectTcp(socket->GetBoundPort());
    ASSERT_GE(fd, 0);
    SendAll(fd, "soundmode 1\n");
    execute->m_gate.WaitStarted();
    execute->m_gate.Release();
    // The action stores the result before it enters the gate, so it is settled once WaitStarted
    // has returned.
    EXPECT_TRUE(reenabled.load());
    EXPECT_TRUE(PeerClosed(fd));  // the first listening socket closed with its clients
    close(fd);
    // Both the socket and the server around it must report being on again before a new client
    // connects.
    ASSERT_TRUE(Eventually([&] { return socket->IsEnabled() && server->IsEnabled(); }));
    // The port is asked for again: the listening socket is a new one, and port 0 may have given it
    // another number.
    fd = ConnectTcp(socket->GetBoundPort());
    ASSERT_GE(fd, 0);
    SendAll(fd, U32(CMD_REQUEST_PARAMETER) + U32(7));
    // The answer to a second client shows that commands are still executed after the restart. Only
    // the command and the id are compared, not the double behind them.
    EXPECT_EQ(ReadBytes(fd, 16).substr(0, 8), U32(CMD_GET_PARAMETER) + U32(7));
    close(fd);
    EXPECT_TRUE(server->Disable());
    EXPECT_FALSE(server->IsEnabled());
}

}  // namespace
}  // namespace OrvexFX
