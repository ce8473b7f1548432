// The library unloaded (dlclose) while its tuning servers are up and busy:
// TCP clients and a client of an effect's Unix server keep sending while a
// server thread is in the middle of a command. Unloading neither hangs nor
// crashes (nor races, under TSan), and no thread of the library is left.
// A process that exits with effects still live exits cleanly too.
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

// The names of this process's threads.
std::vector<std::string> Threads() {
    std::vector<std::string> names;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

// Two ports nobody listens on now.
std::pair<uint16_t, uint16_t> FreePorts() {
    uint16_t ports[2] = {0, 0};
    int fds[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(fds[i], reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(fds[i], reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ports[i] = ntohs(address.sin_port);
    }
    close(fds[0]);
    close(fds[1]);
    return {ports[0], ports[1]};
}

int Connect(uint16_t port, const std::string& abstractName) {
    if (abstractName.empty()) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            return fd;
        close(fd);
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path + 1, abstractName.data(), abstractName.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstractName.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0)
        return fd;
    close(fd);
    return -1;
}

class LibraryUnloadTest : public EffectLibraryTest {
  protected:
    void SetUp() override {}
};

TEST_F(LibraryUnloadTest, UnloadWhileTuningServersAreBusyLeavesNoThread) {
    InFreshProcess([&] {
        // A thread first: a sanitizer's own helper thread, started with the
        // first thread, is then part of the count. The count is taken once
        // that thread is gone from it (under qemu it lingers a moment).
        long helperTid = 0;
        std::thread([&helperTid] { helperTid = syscall(SYS_gettid); }).join();
        const std::string helperTask = "/proc/self/task/" + std::to_string(helperTid);
        for (int i = 0; i < 400 && access(helperTask.c_str(), F_OK) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // This program's lock counters (RealTimeTest) find the real lock
        // functions with dlsym on first use, which waits for the loader lock
        // that dlclose holds while it joins the library's threads: they are
        // found now.
        pthread_mutex_t probe = PTHREAD_MUTEX_INITIALIZER;
        pthread_mutex_lock(&probe);
        pthread_mutex_unlock(&probe);
        if (pthread_mutex_trylock(&probe) == 0)
            pthread_mutex_unlock(&probe);
        const size_t before = Threads().size();
        const auto ports = FreePorts();
        const uint16_t port = ports.first;
        ASSERT_NE(port, 0);
        ASSERT_NE(ports.second, 0);
        LoadWithConfig("[TCPIP]\nZAM_PORT=" + std::to_string(port) +
                       "\nZVM_PORT=" + std::to_string(ports.second) + "\n");
        effect_handle_t effect = Create();
        ASSERT_NE(effect, nullptr);
        // A stream-type effect too: its release reaches the client pipe's manager.
        ASSERT_NE(Create(0, 13, kStreamTypeUuid), nullptr);
        uint32_t on = 1;
        ASSERT_EQ(Cmd(effect, 0x1001F, sizeof(on), &on), 0);
        // The effect's own Unix server (abstract name), made by its command.
        const std::string name = "zelm-unload-" + std::to_string(getpid());
        std::vector<uint8_t> create(8 + name.size());
        const uint32_t abstract = 1, length = static_cast<uint32_t>(name.size());
        memcpy(create.data(), &abstract, 4);
        memcpy(create.data() + 4, &length, 4);
        memcpy(create.data() + 8, name.data(), name.size());
        ASSERT_EQ(Cmd(effect, 0x10026, static_cast<uint32_t>(create.size()), create.data()), 0);

        // Each client sends bursts of commands, reconnecting whenever its
        // connection goes, until told to stop.
        std::atomic<bool> stop{false};
        std::atomic<int> bursts{0};
        std::vector<std::thread> clients;
        for (const std::string& target : {std::string(), std::string(), name}) {
            clients.emplace_back([&stop, &bursts, port, target] {
                std::string burst;
                for (int k = 0; k < 40; ++k)
                    burst += "param 10 " + std::to_string(k) + "\napodump\n";
                while (!stop.load()) {
                    int fd = Connect(port, target);
                    if (fd < 0) {
                        std::this_thread::yield();
                        continue;
                    }
                    while (!stop.load() && send(fd, burst.data(), burst.size(), MSG_NOSIGNAL) > 0)
                        ++bursts;
                    close(fd);
                }
            });
        }
        ASSERT_TRUE([&] {
            for (int i = 0; i < 2000 && bursts.load() < 20; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return bursts.load() >= 20;
        }());

        // The effects stay: the main effect's Unix server is up at the unload.
        m_effects.clear();
        m_lib = nullptr;
        EXPECT_EQ(dlclose(m_handle), 0) << dlerror();
        m_handle = nullptr;
        EXPECT_EQ(dlopen(ZELM_EFFECT_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "the library is still loaded";
        stop = true;
        for (auto& client : clients)
            client.join();
        // Every library thread was joined before its image went; the count
        // may lag behind a thread's end for a moment.
        for (int i = 0; i < 200 && Threads().size() != before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(Threads().size(), before) << Joined(Threads());
    });
}

// At exit the engine's state goes before the library's (it is made later),
// so the effects the host left must not be handed back to the engine then.
TEST_F(LibraryUnloadTest, ExitWithLiveEffectsEndsCleanly) {
    InFreshProcess([&] {
        LoadWithConfig("");
        effect_handle_t effect = Create();
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(
            SetConfig(effect, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, AUDIO_CHANNEL_OUT_STEREO,
                                         AUDIO_CHANNEL_OUT_STEREO, EFFECT_BUFFER_ACCESS_WRITE)),
            0);
        ASSERT_EQ(Cmd(effect, EFFECT_CMD_ENABLE), 0);
        // Left to the library's teardown at exit.
        m_effects.clear();
    });
}

}  // namespace
}  // namespace zelmtest
