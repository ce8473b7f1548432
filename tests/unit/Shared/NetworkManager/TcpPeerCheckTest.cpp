// The owner of a loopback TCP peer: the state rule on table rows and
// socket-diagnostics answers made up here, and the TCP server with real
// clients that connect, send and close before they are accepted.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/CTCPServer.h"
#include "support/SocketClients.h"
#include "support/TempDir.h"
#include "zplatform/TcpPeerLookup.h"

namespace OrvexFX {
namespace {

using namespace zelmtest;
using zplatform::TcpFourTuple;
using zplatform::TcpPeerLookup;
using zplatform::TcpPeerVerdict;

constexpr unsigned kFinWait2 = 5;
constexpr unsigned kTimeWait = 6;
constexpr unsigned kListen = 10;

// Peer 127.0.0.1:54321, us 127.0.0.1:9999.
TcpFourTuple LoopbackTuple() {
    TcpFourTuple tuple;
    tuple.family = AF_INET;
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    std::memcpy(tuple.peerAddress, &loopback, 4);
    std::memcpy(tuple.localAddress, &loopback, 4);
    tuple.peerPort = 54321;
    tuple.localPort = 9999;
    return tuple;
}

// ---- socket-diagnostics answers ----

struct DiagEntry {
    int family;  // how the kernel reports the peer's socket
    unsigned state;
    uid_t uid;
    uint16_t peerPort;
};

void AppendMessage(std::vector<uint8_t>& datagram, uint16_t type, uint32_t seq, const void* payload,
                   size_t size) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<uint32_t>(NLMSG_LENGTH(size));
    header.nlmsg_type = type;
    header.nlmsg_seq = seq;
    size_t at = datagram.size();
    datagram.resize(at + NLMSG_ALIGN(header.nlmsg_len));
    std::memcpy(datagram.data() + at, &header, sizeof(header));
    std::memcpy(datagram.data() + at + NLMSG_HDRLEN, payload, size);
}

void AppendEntry(std::vector<uint8_t>& datagram, uint32_t seq, const DiagEntry& entry) {
    inet_diag_msg msg{};
    msg.idiag_family = static_cast<uint8_t>(entry.family);
    msg.idiag_state = static_cast<uint8_t>(entry.state);
    msg.idiag_uid = entry.uid;
    msg.id.idiag_sport = htons(entry.peerPort);
    msg.id.idiag_dport = htons(9999);
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    if (entry.family == AF_INET) {
        msg.id.idiag_src[0] = msg.id.idiag_dst[0] = loopback;
    } else {
        uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        std::memcpy(mapped + 12, &loopback, 4);
        std::memcpy(msg.id.idiag_src, mapped, 16);
        std::memcpy(msg.id.idiag_dst, mapped, 16);
    }
    AppendMessage(datagram, SOCK_DIAG_BY_FAMILY, seq, &msg, sizeof(msg));
}

void AppendError(std::vector<uint8_t>& datagram, uint32_t seq, int error) {
    nlmsgerr answer{};
    answer.error = -error;
    AppendMessage(datagram, NLMSG_ERROR, seq, &answer, sizeof(answer));
}

TEST(TcpPeerCheckTest, SockDiagAnswerAdmitsOnlyOneEstablishedEntry) {
    const uint32_t seq = 7;
    struct Case {
        const char* what;
        std::vector<DiagEntry> entries;  // of request `seq`
        int error;                       // an error answer instead, when not 0
        TcpPeerVerdict verdict;
        uid_t uid;
    } cases[] = {
        {"established", {{AF_INET, 1, 1234, 54321}}, 0, TcpPeerVerdict::Established, 1234},
        {"IPv6 socket on the IPv4 connection",
         {{AF_INET6, 1, 1234, 54321}},
         0,
         TcpPeerVerdict::Established,
         1234},
        // A closed client's entries, which the kernel reports as user 0.
        {"fin-wait-2", {{AF_INET, kFinWait2, 0, 54321}}, 0, TcpPeerVerdict::NotEstablished, 0},
        {"time-wait", {{AF_INET, kTimeWait, 0, 54321}}, 0, TcpPeerVerdict::NotEstablished, 0},
        {"a listener on the peer's port",
         {{AF_INET, kListen, 0, 54321}},
         0,
         TcpPeerVerdict::NotEstablished,
         0},
        {"two entries",
         {{AF_INET, 1, 0, 54321}, {AF_INET, 1, 0, 54321}},
         0,
         TcpPeerVerdict::SeveralMatches,
         0},
        {"another connection's entry", {{AF_INET, 1, 0, 40000}}, 0, TcpPeerVerdict::NoMatch, 0},
        {"no such socket", {}, ENOENT, TcpPeerVerdict::NoMatch, 0},
        {"refused by policy", {}, EACCES, TcpPeerVerdict::Unavailable, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> datagram;
        AppendEntry(datagram, seq - 1, {AF_INET, 1, 0, 54321});  // a stale answer: ignored
        for (const DiagEntry& entry : c.entries)
            AppendEntry(datagram, seq, entry);
        if (c.error != 0)
            AppendError(datagram, seq, c.error);
        zplatform::TcpPeerOwner owner =
            zplatform::ReadSockDiagAnswer(datagram.data(), datagram.size(), seq, LoopbackTuple());
        EXPECT_EQ(owner.verdict, c.verdict) << c.what;
        EXPECT_EQ(owner.uid, c.uid) << c.what;
    }
    // Nothing for this request, or a message cut short: no answer.
    std::vector<uint8_t> stale;
    AppendEntry(stale, seq + 1, {AF_INET, 1, 0, 54321});
    EXPECT_EQ(
        zplatform::ReadSockDiagAnswer(stale.data(), stale.size(), seq, LoopbackTuple()).verdict,
        TcpPeerVerdict::Unavailable);
    std::vector<uint8_t> cut;
    AppendEntry(cut, seq, {AF_INET, 1, 0, 54321});
    EXPECT_EQ(
        zplatform::ReadSockDiagAnswer(cut.data(), cut.size() - 8, seq, LoopbackTuple()).verdict,
        TcpPeerVerdict::Unavailable);
}

// ---- table files ----

// A row of /proc/net/tcp: the socket's local end, its remote end, its state.
std::string Row(const char* local, unsigned localPort, const char* remote, unsigned remotePort,
                unsigned state, unsigned uid) {
    char line[256];
    std::snprintf(line, sizeof(line),
                  "   3: %s:%04X %s:%04X %02X 00000000:00000000 00:00000000 00000000 %5u        0 "
                  "81234 1 0000000000000000 20 4 30 10 -1\n",
                  local, localPort, remote, remotePort, state, uid);
    return line;
}

TEST(TcpPeerCheckTest, TableRowsAdmitOnlyTheEstablishedPeerSocket) {
    const char* v4 = "0100007F";
    const char* v6 = "0000000000000000FFFF00000100007F";
    const std::string header =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n";
    struct Case {
        const char* what;
        std::string rows;
        bool bV6Form;
        TcpPeerVerdict verdict;
        uid_t uid;
    } cases[] = {
        {"established", Row(v4, 54321, v4, 9999, 1, 1000), false, TcpPeerVerdict::Established,
         1000},
        {"tcp6 form", Row(v6, 54321, v6, 9999, 1, 1000), true, TcpPeerVerdict::Established, 1000},
        // What a client that connected, sent and closed leaves: user 0.
        {"fin-wait-2", Row(v4, 54321, v4, 9999, kFinWait2, 0), false,
         TcpPeerVerdict::NotEstablished, 0},
        {"time-wait", Row(v4, 54321, v4, 9999, kTimeWait, 0), false, TcpPeerVerdict::NotEstablished,
         0},
        {"only our own end", Row(v4, 9999, v4, 54321, 1, 0), false, TcpPeerVerdict::NoMatch, 0},
        {"another connection", Row(v4, 40000, v4, 9999, 1, 0), false, TcpPeerVerdict::NoMatch, 0},
        {"the peer among others",
         Row(v4, 9999, v4, 54321, 1, 0) + Row(v4, 40000, v4, 9999, 1, 0) +
             Row(v4, 54321, v4, 9999, 1, 1000),
         false, TcpPeerVerdict::Established, 1000},
    };
    TempDir dir("zelm-tcp-table");
    for (const Case& c : cases) {
        ASSERT_TRUE(dir.Write("tcp", header + c.rows));
        zplatform::TcpPeerOwner owner =
            zplatform::FindInTcpTable(dir.Path("tcp").c_str(), LoopbackTuple(), c.bV6Form);
        EXPECT_EQ(owner.verdict, c.verdict) << c.what;
        EXPECT_EQ(owner.uid, c.uid) << c.what;
        EXPECT_TRUE(owner.bFromTables);
    }
    EXPECT_EQ(
        zplatform::FindInTcpTable(dir.Path("missing").c_str(), LoopbackTuple(), false).verdict,
        TcpPeerVerdict::Unavailable);
}

// ---- live ----

int ConnectMapped(uint16_t port) {
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

const TcpPeerLookup::Source kSources[] = {TcpPeerLookup::Source::Kernel,
                                          TcpPeerLookup::Source::Tables};

// False where this process may not open a socket-diagnostics socket (an
// emulator without it, a policy): the kernel source then reads the tables.
bool SockDiagOpens() {
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

TEST(TcpPeerCheckTest, EstablishedPeerOwnerIsFoundForIpv4AndMappedIpv6Clients) {
    CTCPServer server(std::make_shared<CCommandsParser>(), 0);
    ASSERT_TRUE(server.Listen());
    int v4 = ConnectTcp(server.GetBoundPort());
    int v6 = ConnectMapped(server.GetBoundPort());
    ASSERT_GE(v4, 0);
    ASSERT_GE(v6, 0);
    for (TcpPeerLookup::Source source : kSources) {
        TcpPeerLookup lookup(source);
        for (int client : {v4, v6}) {
            // From the client's end: its peer, the listener's side, is ours too.
            zplatform::TcpPeerOwner owner = lookup.Find(client);
            EXPECT_EQ(owner.verdict, TcpPeerVerdict::Established);
            EXPECT_EQ(owner.uid, getuid());
            EXPECT_EQ(owner.bFromTables,
                      source == TcpPeerLookup::Source::Tables || !SockDiagOpens());
        }
    }
    close(v4);
    close(v6);
}

// Clients that connect, send a command and close, all before the server
// accepts them (as a burst that queues behind a busy server): their entries
// are past the established state, owned by user 0, and none is admitted. A
// well-behaved client after them is.
TEST(TcpPeerCheckTest, PeerThatClosesBeforeItIsAcceptedIsNeverAdmitted) {
    for (TcpPeerLookup::Source source : kSources) {
        for (bool mapped : {false, true}) {
            SCOPED_TRACE(
                std::string(source == TcpPeerLookup::Source::Kernel ? "kernel" : "tables") +
                (mapped ? ", mapped IPv6" : ", IPv4"));
            auto socket = std::make_shared<CTCPServer>(std::make_shared<CCommandsParser>(), 0);
            socket->SetPeerLookupSource(source);
            socket->SetAllowedUids({0, getuid()});
            ASSERT_TRUE(socket->Listen());
            const uint16_t port = socket->GetBoundPort();
            std::vector<TcpFourTuple> gone;
            for (int i = 0; i < 5; ++i) {
                int fd = mapped ? ConnectMapped(port) : ConnectTcp(port);
                ASSERT_GE(fd, 0);
                TcpFourTuple tuple;
                ASSERT_TRUE(zplatform::TcpFourTupleOf(fd, tuple));
                SendAll(fd, "soundmode 2\n");
                close(fd);
                gone.push_back(tuple);
            }
            // Until each has left the established state (at once on loopback).
            TcpPeerLookup check;
            for (const TcpFourTuple& tuple : gone)
                EXPECT_TRUE(Eventually(
                    [&] { return check.Find(tuple).verdict != TcpPeerVerdict::Established; }));
            int good = ConnectTcp(port);
            ASSERT_GE(good, 0);
            std::string request(8, '\0');
            const uint32_t words[2] = {10, 42};
            std::memcpy(&request[0], words, 8);
            SendAll(good, request);
            CDataSocket command = socket->WaitOnCommand();
            ASSERT_TRUE(command.m_pData);
            EXPECT_EQ(command.m_pData->nCommand, 10u);  // not 12: no early leaver got in
            EXPECT_EQ(socket->GetClientCount(), 1u);
            close(good);
            socket->Close();
        }
    }
}

}  // namespace
}  // namespace OrvexFX
