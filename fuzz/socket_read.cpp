// A tuning connection's bytes and descriptors from outside, through the
// socket server's read path: a client connects to a Unix server of the
// library (its thread, its peer check, its reads with SCM_RIGHTS, its
// descriptor table, the parser's descriptor commands) and sends the
// messages the input holds; what the parser makes of them goes to one of
// the two executors that serve such sockets:
//   - an effect's socket executor (descriptor messages become shared
//     regions of an effect's region table, region closes release them);
//     every descriptor that arrived must then be kept by a region or
//     closed: once the table is cleared the process holds as many
//     descriptors as before the input;
//   - the tuning executor, against a registry holding one main effect,
//     replying through the server to the client.
//
// Input format in SocketReadInput.h; each message goes out with one
// sendmsg. The input is done when the server has closed the client (after
// its end of the input).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FuzzLog.h"
#include "FuzzTempFolder.h"
#include "Log/OrvexLog.h"
#include "Shared/NetworkManager/CCommandsExecute.h"
#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/CDataSocket.h"
#include "Shared/NetworkManager/CEffectSocketExecute.h"
#include "Shared/NetworkManager/CUnixServer.h"
#include "Shared/NetworkManager/CZAServer.h"
#include "Shared/Utils/ByteIo.h"
#include "Shared/ZelmEffects/CCommandEffectInterfaceExecute.h"
#include "Shared/ZelmEffects/ZelmAshmemRegions.h"
#include "Shared/ZelmEffects/ZelmEffectUuids.h"
#include "SocketReadInput.h"
#include "StubRegistry.h"
#include "TuningExamples.h"
#include "support/OpenDescriptors.h"
#include "zplatform/HostControl.h"

namespace {

using namespace OrvexFX;

using namespace zelmfuzz;

// Counts the clients the server has closed.
class ClosedClients : public IConnectionListener {
  public:
    void OnClientConnected(int) override {}
    void OnClientClosed(int) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nClosed;
        m_changed.notify_all();
    }
    uint64_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nClosed;
    }
    bool WaitPast(uint64_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return m_nClosed > count; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_nClosed = 0;
};

// The executor of the running input, set while no client is connected.
class Router : public ICommandsExecute {
  public:
    void Execute(CDataSocket* pData) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pTarget != nullptr)
            m_pTarget->Execute(pData);
    }
    void Set(ICommandsExecute* pTarget) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pTarget = pTarget;
    }

  private:
    std::mutex m_mutex;
    ICommandsExecute* m_pTarget = nullptr;
};

std::string g_socketPath;
std::shared_ptr<Router> g_router;
std::shared_ptr<ClosedClients> g_closed;
std::shared_ptr<CUnixServer> g_server;
CZAServer* g_thread = nullptr;

void StopServer() {
    if (g_thread != nullptr)
        g_thread->Disable();
}

int Connect() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, g_socketPath.data(), g_socketPath.size());
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        perror(g_socketPath.c_str());
        abort();
    }
    return fd;
}

// Sends the input's messages; false once the server no longer takes them.
bool SendMessages(int fd, ByteCursor& in) {
    while (in.Remaining() != 0) {
        uint8_t flags = 0;
        uint32_t objectSize = 0;
        uint16_t length = 0;
        in.Read(flags);
        in.Read(objectSize);
        in.Read(length);
        std::string bytes;
        in.ReadString(length < in.Remaining() ? length : in.Remaining(), bytes);
        std::vector<int> fds;
        for (size_t i = 0; i < (flags & kCountMask) % (kMaxCount + 1); ++i) {
            const int memory = memfd_create("fuzz", MFD_CLOEXEC | MFD_ALLOW_SEALING);
            if (memory < 0 || ftruncate(memory, objectSize % kMaxObjectSize) != 0)
                abort();
            if ((flags & kSealed) != 0)
                fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK);
            fds.push_back(memory);
        }
        union {
            char buf[CMSG_SPACE(sizeof(int) * kMaxCount)];
            cmsghdr align;
        } control{};
        iovec iov = {bytes.data(), bytes.size()};
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        if (!fds.empty()) {
            message.msg_control = control.buf;
            message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
            cmsghdr* cmsg = CMSG_FIRSTHDR(&message);
            cmsg->cmsg_level = SOL_SOCKET;
            cmsg->cmsg_type = SCM_RIGHTS;
            cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
            std::memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
        }
        const bool sent = sendmsg(fd, &message, MSG_NOSIGNAL) >= 0;
        for (int memory : fds)
            close(memory);  // the server has its own copies now
        if (!sent)
            return false;
    }
    return true;
}

}  // namespace

ZELM_FUZZ_TEMP_FOLDER_AT_LEVEL("zelm-fuzz-socket", "33")

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zplatform::SetLogEcho(false);
    zelmfuzz::EnterTempFolder(argc, argv);
    zelmfuzz::QuietProcessLogger();
    zelmfuzz::PlacePresets(zelmfuzz::TempFolder(), zelmfuzz::kExamplePresetPath);
    g_socketPath = zelmfuzz::TempFolder() + "/tuning.sock";
    g_router = std::make_shared<Router>();
    g_closed = std::make_shared<ClosedClients>();
    g_server =
        std::make_shared<CUnixServer>(std::make_shared<CCommandsParser>(), g_socketPath, false);
    g_server->SetListener(g_closed);
    // Left to the end of the process; stopped (its thread joined) at exit.
    g_thread = new CZAServer(g_server, g_router);
    if (!g_thread->Enable()) {
        fprintf(stderr, "socket_read: the server does not listen on %s\n", g_socketPath.c_str());
        abort();
    }
    atexit(StopServer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Log files are fuzz_log_config's and fuzz_tuning_execute's business:
    // here they would lie beside the server's socket.
    if (size == 0 || zelmfuzz::NamesFileOutput(data, size))
        return 0;
    const bool tuning = (data[0] & kTuningExecutor) != 0;
    ByteCursor in(data + 1, size - 1);
    const int before = zelmtest::OpenDescriptorCount();
    {
        ZelmAshmemRegions regions;
        CEffectSocketExecute effectSocket(
            std::make_shared<CCommandEffectInterfaceExecute>(g_socketPath, &regions));
        std::unique_ptr<zelmfuzz::StubRegistry> registry;
        std::unique_ptr<CCommandsExecute> tuningExecute;
        if (tuning) {
            registry = std::make_unique<zelmfuzz::StubRegistry>();
            registry->Add(kZelmAudioUuid, 0);
            if ((data[0] & kLoadPresets) != 0)
                registry->LoadPresets(zelmfuzz::kExamplePresetPath);
            tuningExecute = std::make_unique<CCommandsExecute>(
                nullptr, *registry, std::vector<effect_uuid_t>{kZelmAudioUuid});
            g_router->Set(tuningExecute.get());
        } else {
            g_router->Set(&effectSocket);
        }
        const uint64_t closed = g_closed->Count();
        const int fd = Connect();
        SendMessages(fd, in);
        shutdown(fd, SHUT_WR);
        // The server closes the client once it has read its end and run
        // every command before it.
        if (!g_closed->WaitPast(closed))
            __builtin_trap();
        close(fd);
        g_router->Set(nullptr);
        regions.Clear();
    }
    zelmfuzz::ResetLogger(OrvexLog::Instance().Impl(), false);
    if (!tuning && zelmtest::OpenDescriptorCount() != before)
        __builtin_trap();  // a descriptor that arrived was neither kept nor closed
    return 0;
}
