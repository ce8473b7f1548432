// The TCP tuning server's peer check: what a refused connection costs the
// server, and what one lookup of a peer's owner costs.
//
// - BM_AllowedClientUnderFlood: a TCP server on a free loopback port with
//   the default allowed users (this process's and root) and an executor that
//   answers each parameter request. One allowed client (this process) sends
//   requests one at a time, first for 2 s alone, then for 2 s while 4
//   forked processes, each switched to user 65534 (not allowed), connect and
//   close as fast as they can (256 connection attempts in flight each), every
//   connection refused by the server.
//   Counters: p50/p99 round trip and request count of each phase, the
//   flood's connections, and the ratios (flood over alone). source:0 is the
//   server as built (netlink), source:1 the same server made to read the
//   table files for every peer, for comparison. Needs root, to give the
//   flood a user of its own; otherwise skipped with a message. The flood
//   outruns the server: its listen queue (10) stays full, attempts beyond it
//   are dropped by the kernel and tried again a second later, so the rate
//   of refused connections is what the server takes.
// - BM_PeerLookup/peer:P/source:S: one lookup (TcpPeerLookup::Find) of the
//   owner of a connection's peer, through netlink (S 0) or the table files
//   (S 1), each call bracketed for callgrind (bench/tuning_peer_callgrind.sh):
//   P 0 an allowed peer (this process, established), 1 a refused user (a
//   process switched to user 65534 holds the other end; root only), 2 a
//   peer that has closed (refused by its state).
// - BM_PeerLookupWall/peer:P: both sources in turn in one run; the wall time
//   of each and their ratio (tables over netlink), with the number of rows
//   the table files held.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/CTCPServer.h"
#include "Shared/NetworkManager/CZAServer.h"
#include "zplatform/TcpPeerLookup.h"

namespace {

using namespace OrvexFX;
using Clock = std::chrono::steady_clock;
using zplatform::TcpPeerLookup;

constexpr uid_t kFloodUid = 65534;
constexpr int kFloodProcesses = 4;
constexpr auto kPhase = std::chrono::seconds(2);

// Answers a parameter request with its id and the id as value (16 bytes).
class Answer : public ICommandsExecute {
  public:
    void Execute(CDataSocket* pData) override {
        if (!pData->m_pData || pData->m_pData->nCommand != CMD_REQUEST_PARAMETER ||
            !pData->m_pServer)
            return;
        char reply[16];
        uint32_t words[2] = {CMD_GET_PARAMETER, pData->m_pData->nParameterId};
        double value = pData->m_pData->nParameterId;
        std::memcpy(reply, words, 8);
        std::memcpy(reply + 8, &value, 8);
        pData->m_pServer->Send(pData->m_nSocket, reply, sizeof(reply));
    }
};

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int Connect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ReadExactly(int fd, char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = recv(fd, buffer + got, size - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Forks a process that becomes user 65534 and runs `body` (raw system calls
// only: the child of a threaded process), or returns -1.
template <class Body>
pid_t ForkAsOtherUser(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(kFloodUid) != 0 || setuid(kFloodUid) != 0)
            _exit(2);
        body();
        _exit(0);
    }
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct Phase {
    std::vector<double> us;
    double Percentile(double p) {
        if (us.empty())
            return 0;
        std::sort(us.begin(), us.end());
        return us[static_cast<size_t>(p * static_cast<double>(us.size() - 1))];
    }
};

// Requests one at a time for the phase's length.
bool RunClient(int fd, Phase& phase) {
    const auto end = Clock::now() + kPhase;
    uint32_t id = 0;
    while (Clock::now() < end) {
        uint32_t words[2] = {CMD_REQUEST_PARAMETER, ++id};
        char reply[16];
        auto start = Clock::now();
        if (send(fd, words, sizeof(words), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(words)) ||
            !ReadExactly(fd, reply, sizeof(reply)))
            return false;
        phase.us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return true;
}

// One flooding process: kFloodInFlight connection attempts at once, each
// closed as soon as it is connected, so that whenever the server's listen
// queue has room, refused connections are waiting in it.
[[noreturn]] void Flood(uint16_t port, std::atomic<long>& connects) {
    constexpr int kFloodInFlight = 256;
    pollfd fds[kFloodInFlight];
    for (pollfd& p : fds)
        p = {-1, POLLOUT, 0};
    sockaddr_in address = Loopback(port);
    for (;;) {
        for (pollfd& p : fds) {
            while (p.fd < 0) {
                int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                if (fd < 0)
                    break;
                if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
                    close(fd);
                    connects.fetch_add(1, std::memory_order_relaxed);
                } else if (errno == EINPROGRESS) {
                    p.fd = fd;
                } else {
                    close(fd);
                    break;
                }
            }
        }
        if (poll(fds, kFloodInFlight, 100) <= 0)
            continue;
        for (pollfd& p : fds) {
            if (p.fd < 0 || p.revents == 0)
                continue;
            if ((p.revents & (POLLERR | POLLHUP)) == 0)
                connects.fetch_add(1, std::memory_order_relaxed);
            close(p.fd);
            p = {-1, POLLOUT, 0};
        }
    }
}

void BM_AllowedClientUnderFlood(benchmark::State& state) {
    if (getuid() != 0) {
        state.SkipWithError("needs root: the flood runs as user 65534, which is not allowed");
        return;
    }
    auto socket = std::make_shared<CTCPServer>(std::make_shared<CCommandsParser>(), 0);
    socket->SetPeerLookupSource(state.range(0) == 0 ? TcpPeerLookup::Source::Kernel
                                                    : TcpPeerLookup::Source::Tables);
    CZAServer server(socket, std::make_shared<Answer>());
    if (!server.Enable()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const uint16_t port = socket->GetBoundPort();
    // The flood's connection count, shared with the children.
    void* shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        state.SkipWithError("mmap failed");
        return;
    }
    auto* connects = new (shared) std::atomic<long>(0);
    Phase alone;
    Phase flood;
    for (auto _ : state) {
        int fd = Connect(port);
        if (fd < 0 || !RunClient(fd, alone)) {
            state.SkipWithError("the allowed client was not served");
            break;
        }
        std::vector<pid_t> children;
        for (int i = 0; i < kFloodProcesses; ++i)
            children.push_back(ForkAsOtherUser([port, connects] { Flood(port, *connects); }));
        // Until the flood is under way.
        for (int i = 0; i < 5000 && connects->load() < 20; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const long before = connects->load();
        bool served = RunClient(fd, flood);
        const long during = connects->load() - before;
        for (pid_t pid : children)
            Stop(pid);
        close(fd);
        if (!served) {
            state.SkipWithError("the allowed client was not served under the flood");
            break;
        }
        state.counters["flood_connects"] = static_cast<double>(during);
    }
    server.Disable();
    munmap(shared, sizeof(std::atomic<long>));
    const double requestsAlone = static_cast<double>(alone.us.size());
    const double requestsFlood = static_cast<double>(flood.us.size());
    const double p99Alone = alone.Percentile(0.99);
    const double p99Flood = flood.Percentile(0.99);
    state.counters["alone_requests"] = requestsAlone;
    state.counters["alone_p50_us"] = alone.Percentile(0.5);
    state.counters["alone_p99_us"] = p99Alone;
    state.counters["flood_requests"] = requestsFlood;
    state.counters["flood_p50_us"] = flood.Percentile(0.5);
    state.counters["flood_p99_us"] = p99Flood;
    state.counters["p99_ratio"] = p99Alone > 0 ? p99Flood / p99Alone : 0;
    state.counters["requests_ratio"] = requestsAlone > 0 ? requestsFlood / requestsAlone : 0;
}
BENCHMARK(BM_AllowedClientUnderFlood)
    ->ArgName("source")
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A connection whose peer is of the kind asked for, seen from the server's
// accepted end.
struct PeerRig {
    explicit PeerRig(int kind) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof(address);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 4) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        const uint16_t port = ntohs(address.sin_port);
        if (kind == 1) {
            if (getuid() != 0)
                return;
            int ready[2];
            if (pipe(ready) != 0)
                return;
            child = ForkAsOtherUser([port, ready] {
                int s = Connect(port);
                char c = s >= 0 ? 1 : 0;
                ssize_t n = write(ready[1], &c, 1);
                (void)n;
                for (;;)
                    pause();
            });
            close(ready[1]);
            char c = 0;
            bool ok = read(ready[0], &c, 1) == 1 && c == 1;
            close(ready[0]);
            if (!ok)
                return;
        } else {
            client = Connect(port);
            if (client < 0)
                return;
        }
        accepted = AcceptOne();
        if (kind == 2 && accepted >= 0) {
            close(client);
            client = -1;
            // Until the closed end has left the established state.
            TcpPeerLookup lookup;
            for (int i = 0; i < 1000 &&
                            lookup.Find(accepted).verdict == zplatform::TcpPeerVerdict::Established;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~PeerRig() {
        if (accepted >= 0)
            close(accepted);
        if (client >= 0)
            close(client);
        Stop(child);
        if (listener >= 0)
            close(listener);
    }
    int AcceptOne() {
        for (int i = 0; i < 1000 && listener >= 0; ++i) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                return fd;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1;
    }

    int listener = -1;
    int client = -1;
    int accepted = -1;
    pid_t child = -1;
};

const char* const kPeerKinds[] = {"allowed", "refused user", "closed"};

bool Prepare(benchmark::State& state, PeerRig& rig, int kind) {
    if (rig.accepted >= 0)
        return true;
    state.SkipWithError(kind == 1 && getuid() != 0
                            ? "needs root: the refused peer runs as user 65534"
                            : "no connection");
    return false;
}

void BM_PeerLookup(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    PeerRig rig(kind);
    if (!Prepare(state, rig, kind))
        return;
    TcpPeerLookup lookup(state.range(1) == 0 ? TcpPeerLookup::Source::Kernel
                                             : TcpPeerLookup::Source::Tables);
    zplatform::TcpPeerOwner owner = lookup.Find(rig.accepted);  // opens the netlink socket
    for (auto _ : state) {
        ZELM_CALLGRIND_BEGIN();
        owner = lookup.Find(rig.accepted);
        ZELM_CALLGRIND_END();
        benchmark::DoNotOptimize(owner);
    }
    state.SetLabel(std::string(kPeerKinds[kind]) + ": " +
                   (owner.verdict == zplatform::TcpPeerVerdict::Established
                        ? "established, user " + std::to_string(owner.uid)
                        : std::string(zplatform::TcpStateName(owner.state))) +
                   (owner.bFromTables ? " (tables)" : " (netlink)"));
}
BENCHMARK(BM_PeerLookup)
    ->ArgNames({"peer", "source"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

size_t TableRows() {
    size_t rows = 0;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
            ++rows;
        if (rows > 0)
            --rows;  // the header
    }
    return rows;
}

void BM_PeerLookupWall(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    PeerRig rig(kind);
    if (!Prepare(state, rig, kind))
        return;
    TcpPeerLookup kernel(TcpPeerLookup::Source::Kernel);
    TcpPeerLookup tables(TcpPeerLookup::Source::Tables);
    kernel.Find(rig.accepted);
    Clock::duration kernelTime{};
    Clock::duration tablesTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(kernel.Find(rig.accepted));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(tables.Find(rig.accepted));
        auto t2 = Clock::now();
        kernelTime += t1 - t0;
        tablesTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const double kernelUs = std::chrono::duration<double, std::micro>(kernelTime).count() / n;
    const double tablesUs = std::chrono::duration<double, std::micro>(tablesTime).count() / n;
    state.counters["netlink_us"] = kernelUs;
    state.counters["tables_us"] = tablesUs;
    state.counters["tables_over_netlink"] = kernelUs > 0 ? tablesUs / kernelUs : 0;
    state.counters["table_rows"] = static_cast<double>(TableRows());
    state.SetLabel(kPeerKinds[kind]);
}
BENCHMARK(BM_PeerLookupWall)->ArgName("peer")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

ZELM_BENCH_MAIN()
