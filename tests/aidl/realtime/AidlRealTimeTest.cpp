// The adapter's worker thread allocates nothing and takes no lock while it
// moves blocks between the queues and the legacy process call, also while
// binder-side calls (parameters, custom commands) run beside it. This
// program replaces the global allocation functions (operator new, and
// malloc where no sanitizer owns it) and pthread_mutex_lock (where
// ThreadSanitizer does not), and counts the calls made on the adapter's
// worker threads (by their name) while the counters are armed.
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "AidlTestSupport.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELM_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELM_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ZELM_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELM_TEST_TSAN 1
#endif
#endif

namespace {

constexpr char kWorkerName[] = "zelm-aidl-fx";
std::atomic<bool> g_armed{false};
std::atomic<unsigned> g_allocations{0};
std::atomic<unsigned> g_locks{0};

bool OnWorker() {
    char name[17] = {};
    prctl(PR_GET_NAME, name, 0, 0, 0);
    return std::strcmp(name, kWorkerName) == 0;
}

void Count(std::atomic<unsigned>& counter) {
    if (g_armed.load(std::memory_order_relaxed) && OnWorker())
        counter.fetch_add(1);
}

void* Allocate(size_t n) {
    Count(g_allocations);
    void* p = std::malloc(n != 0 ? n : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

__attribute__((noinline)) void Deallocate(void* p) {
    std::free(p);
}

}  // namespace

void* operator new(size_t n) {
    return Allocate(n);
}
void* operator new[](size_t n) {
    return Allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    Deallocate(p);
}
void operator delete[](void* p) noexcept {
    Deallocate(p);
}
void operator delete(void* p, size_t) noexcept {
    Deallocate(p);
}
void operator delete[](void* p, size_t) noexcept {
    Deallocate(p);
}

#if !defined(ZELM_TEST_SANITIZED)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
    Count(g_allocations);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    Count(g_allocations);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    Count(g_allocations);
    return __libc_realloc(p, n);
}
void free(void* p) {
    __libc_free(p);
}
}
#endif

#if !defined(ZELM_TEST_TSAN)
namespace {
using LockFn = int (*)(pthread_mutex_t*);
// The C library's function, looked up once. Not a function-local static:
// libc++abi's guard of one locks a mutex, which would come back here.
LockFn RealLock(std::atomic<LockFn>& slot, const char* name) {
    LockFn fn = slot.load(std::memory_order_acquire);
    if (fn == nullptr) {
        fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, name));
        slot.store(fn, std::memory_order_release);
    }
    return fn;
}
std::atomic<LockFn> g_realLock{nullptr};
std::atomic<LockFn> g_realTryLock{nullptr};
}  // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) {
    Count(g_locks);
    return RealLock(g_realLock, "pthread_mutex_lock")(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    Count(g_locks);
    return RealLock(g_realTryLock, "pthread_mutex_trylock")(m);
}
}
#endif

namespace zelmtest {
namespace {

using zelmaidl::AidlHost;
using zelmaidl::Common;
using zelmaidl::Exception;
using zelmaidl::HalVersion;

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
        g_allocations = 0;
        g_locks = 0;
        g_armed = true;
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
        g_armed = false;
        EXPECT_EQ(refused, 0);
        EXPECT_EQ(g_allocations.load(), 0u);
        EXPECT_EQ(g_locks.load(), 0u);
        EXPECT_EQ(host.Release(std::move(a)), 0);
        EXPECT_EQ(host.Release(std::move(b)), 0);
        EXPECT_EQ(ThreadsNamed(kWorkerName), 0u);
    }
}

// The counters count on a thread of that name.
TEST(AidlRealTime, CountersCountOnAThreadOfTheWorkersName) {
    g_allocations = 0;
    g_armed = true;
    std::thread t([] {
        prctl(PR_SET_NAME, kWorkerName, 0, 0, 0);
        std::vector<int>* v = new std::vector<int>(8);
        delete v;
    });
    t.join();
    g_armed = false;
    EXPECT_GE(g_allocations.load(), 1u);
}

}  // namespace
}  // namespace zelmtest
