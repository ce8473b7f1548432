// The adapter's worker thread allocates nothing and takes no lock while it
// moves blocks between the queues and the legacy process call, also while
// binder-side calls (parameters, custom commands) run beside it. This
// program links the interposers of support/AudioPathInterposers.h (the
// global allocation functions, and pthread_mutex_lock where ThreadSanitizer
// does not own it) and counts the calls made on the adapter's worker threads
// (by their name) while the counters are armed.
#include <dirent.h>
#include <sys/prctl.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AidlTestSupport.h"
#include "support/AudioPathInterposers.h"

namespace zelmtest {
namespace {

using zelmaidl::AidlHost;
using zelmaidl::Common;
using zelmaidl::Exception;
using zelmaidl::HalVersion;

constexpr char kWorkerName[] = "zelm-aidl-fx";

// Threads of this process by name.
unsigned ThreadsNamed(const char* name) {
    unsigned n = 0;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr)
        return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        n += line == name;
    }
    closedir(d);
    return n;
}

TEST(AidlRealTime, NoAllocationOrLockOnTheWorker) {
    ASSERT_NE(LegacyLibrary(), nullptr);
    for (HalVersion v : {HalVersion::V1, HalVersion::V3}) {
        SCOPED_TRACE(static_cast<int>(v));
        AidlHost host(v, LegacyLibrary(), zelmaidl::VendorLayout::Whole);
        // Two instances of different block sizes and channel counts.
        auto a = host.Create(kAudioUuid, 0, 13);
        auto b = host.Create(kAudioUuid, 5, 13);
        ASSERT_TRUE(a && b);
        Common ca = DefaultCommon(256), cb = DefaultCommon(512);
        cb.input.channelMask = cb.output.channelMask = {zelmaidl::ChannelLayout::Kind::LayoutMask,
                                                        zelmaidl::kLayoutMono};
        ASSERT_EQ(a->core->Open(ca), Exception::None);
        ASSERT_EQ(b->core->Open(cb), Exception::None);
        a->common = ca;
        b->common = cb;
        ASSERT_EQ(a->core->Command(zelmaidl::kCommandStart), Exception::None);
        ASSERT_EQ(b->core->Command(zelmaidl::kCommandStart), Exception::None);
        std::vector<float> in(2 * 512, 0.25f), out(2 * 512);
        // The first blocks settle whatever the engine sets up once; by
        // their Status both workers run under their name.
        EXPECT_EQ(host.Process(*a, in.data(), 256, out.data()), 0);
        EXPECT_EQ(host.Process(*b, in.data(), 512, out.data()), 0);
        EXPECT_EQ(ThreadsNamed(kWorkerName), 2u);

        std::atomic<bool> stop{false};
        ArmThreadsNamed(kWorkerName);
        // A binder thread beside the audio: parameters and custom commands.
        std::thread binder([&] {
            uint8_t gui[12];
            while (!stop.load()) {
                zelmaidl::Parameter p;
                p.tag = zelmaidl::ParameterTag::VolumeStereo;
                p.volume = {0.5f, 0.5f};
                a->core->SetParameter(p);
                uint32_t size = sizeof(gui);
                host.EnvelopeCommand(*a, 0x10004, 0, nullptr, &size, gui);
                std::this_thread::yield();
            }
        });
        int refused = 0;
        for (int i = 0; i < 300; ++i) {
            refused += host.Process(*a, in.data(), 256, out.data()) != 0;
            refused += host.Process(*b, in.data(), 512, out.data()) != 0;
        }
        stop = true;
        binder.join();
        DisarmThreadsNamed();
        EXPECT_EQ(refused, 0);
        EXPECT_EQ(Allocations(), 0u);
        EXPECT_EQ(Locks(), 0u);
        EXPECT_EQ(host.Release(std::move(a)), 0);
        EXPECT_EQ(host.Release(std::move(b)), 0);
        EXPECT_EQ(ThreadsNamed(kWorkerName), 0u);
    }
}

// The counters count on a thread of that name.
TEST(AidlRealTime, CountersCountOnAThreadOfTheWorkersName) {
    ArmThreadsNamed(kWorkerName);
    std::thread t([] {
        prctl(PR_SET_NAME, kWorkerName, 0, 0, 0);
        // A call, not a new-expression: the compiler may leave out an
        // allocation a new-expression makes when it sees the memory unused.
        ::operator delete(::operator new(64));
    });
    t.join();
    DisarmThreadsNamed();
    EXPECT_GE(Allocations(), 1u);
}

}  // namespace
}  // namespace zelmtest
