// Every thread the library starts has SIGUSR1, SIGUSR2 and SIGPIPE blocked,
// as the process's thread list shows; its creator's mask is left as it was.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Alg/Shared/OrvexInterprocess/ThreadedQueue.h"
#include "Cross/Recording/RecordingMemoryPool.h"
#include "Cross/Recording/RecordingWriter.h"
#include "Shared/IPC/CIpcManager.h"
#include "Shared/Utils/LibraryThread.h"

namespace OrvexFX {
namespace {

bool Blocks(unsigned long long mask, int signal) {
    return (mask >> (signal - 1)) & 1u;
}

struct TaskInfo {
    std::string name;
    unsigned long long blocked = 0;  // SigBlk: bit n - 1 for signal n
};

TaskInfo ReadTask(const std::string& statusPath) {
    std::ifstream status(statusPath);
    TaskInfo task;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Name:\t", 0) == 0)
            task.name = line.substr(6);
        else if (line.rfind("SigBlk:\t", 0) == 0)
            task.blocked = std::stoull(line.substr(8), nullptr, 16);
    }
    return task;
}

std::vector<TaskInfo> LibraryTasks() {
    std::vector<TaskInfo> tasks;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return tasks;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        TaskInfo task = ReadTask(std::string("/proc/self/task/") + entry->d_name + "/status");
        if (task.name.rfind("zelm-", 0) == 0)
            tasks.push_back(task);
    }
    closedir(dir);
    return tasks;
}

bool Blocked(int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

TEST(LibraryThreads, StartWithTheServersSignalsBlockedAndTheirName) {
    bool usr1 = false, usr2 = false, pipe = false;
    char name[16] = {};
    std::thread t = StartLibraryThread("zelm-test-thread-name", [&] {
        usr1 = Blocked(SIGUSR1);
        usr2 = Blocked(SIGUSR2);
        pipe = Blocked(SIGPIPE);
        pthread_getname_np(pthread_self(), name, sizeof(name));
    });
    t.join();
    EXPECT_TRUE(usr1 && usr2 && pipe);
    EXPECT_STREQ(name, "zelm-test-threa");  // named before its work, cut to 15
    EXPECT_FALSE(Blocked(SIGUSR1)) << "the creator's mask is left as it was";
}

// The library's own threads, as the process's thread list shows them.
TEST(LibraryThreads, EveryLibraryThreadBlocksTheServersSignals) {
    {
        // Where the list does not show the masks (an emulator), nothing to see.
        CLibraryThreadSignalMask probe;
        if (!Blocks(ReadTask("/proc/thread-self/status").blocked, SIGUSR1))
            GTEST_SKIP() << "the thread list does not show signal masks here";
    }
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    auto queue = std::make_unique<OrvexInterprocess::ThreadedQueue>(false, nullptr);
    RecordingWriter writer(std::make_shared<RecordingMemoryPool>(4096));
    CIpcManager pipe;  // its queue worker and its pump
    // Each names itself as it starts.
    std::vector<TaskInfo> tasks = LibraryTasks();
    for (int i = 0; i < 500 && tasks.size() < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tasks = LibraryTasks();
    }
    EXPECT_GE(tasks.size(), 4u);
    for (const TaskInfo& task : tasks) {
        EXPECT_TRUE(Blocks(task.blocked, SIGUSR1)) << task.name;
        EXPECT_TRUE(Blocks(task.blocked, SIGUSR2)) << task.name;
        EXPECT_TRUE(Blocks(task.blocked, SIGPIPE)) << task.name;
    }
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    for (int signal : {SIGUSR1, SIGUSR2, SIGPIPE})
        EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
}

}  // namespace
}  // namespace OrvexFX
