#include "support/AudioPathInterposers.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Armed threads: this one, or every one of the name.
thread_local bool t_bArmed = false;
std::atomic<const char*> g_armedName{nullptr};
std::atomic<unsigned> g_nAllocations{0};
std::atomic<unsigned> g_nLocks{0};
// While non-zero, operator new fails when the count reaches it.
std::atomic<unsigned> g_nFailAt{0};

bool Armed() {
    if (t_bArmed)
        return true;
    const char* name = g_armedName.load(std::memory_order_relaxed);
    if (name == nullptr)
        return false;
    char own[17] = {};
    prctl(PR_GET_NAME, own, 0, 0, 0);
    return std::strcmp(own, name) == 0;
}

// True when the call was counted.
bool Count(std::atomic<unsigned>& counter) {
    if (!Armed())
        return false;
    counter.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void* Allocate(size_t n) {
    if (Count(g_nAllocations)) {
        const unsigned failAt = g_nFailAt.load(std::memory_order_relaxed);
        if (failAt != 0 && g_nAllocations.load(std::memory_order_relaxed) >= failAt)
            throw std::bad_alloc();
    }
    void* p = std::malloc(n != 0 ? n : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* AllocateAligned(size_t n, std::align_val_t a) {
    Count(g_nAllocations);
    const size_t align = static_cast<size_t>(a);
    void* p = std::aligned_alloc(align, (n + align - 1) / align * align);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Out of line, so that the compiler does not pair an inlined delete's free
// with the operator new it sees (a false mismatch warning).
__attribute__((noinline)) void Deallocate(void* p) {
    std::free(p);
}

}  // namespace

namespace zelmtest {

void ArmThisThread() {
    g_nAllocations.store(0);
    g_nLocks.store(0);
    t_bArmed = true;
}

void DisarmThisThread() {
    t_bArmed = false;
}

void ArmThreadsNamed(const char* name) {
    g_nAllocations.store(0);
    g_nLocks.store(0);
    g_armedName.store(name);
}

void DisarmThreadsNamed() {
    g_armedName.store(nullptr);
}

unsigned Allocations() {
    return g_nAllocations.load();
}

unsigned Locks() {
    return g_nLocks.load();
}

void FailAllocationAt(unsigned count) {
    g_nFailAt.store(count);
}

}  // namespace zelmtest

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
void* operator new(size_t n, std::align_val_t a) {
    return AllocateAligned(n, a);
}
void* operator new[](size_t n, std::align_val_t a) {
    return AllocateAligned(n, a);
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
void operator delete(void* p, std::align_val_t) noexcept {
    Deallocate(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Deallocate(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    Deallocate(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    Deallocate(p);
}

#if !defined(ZELM_TEST_SANITIZED)
// The C allocator too (glibc's own entry points underneath).
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
    Count(g_nAllocations);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    Count(g_nAllocations);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    Count(g_nAllocations);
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
    Count(g_nLocks);
    return RealLock(g_realLock, "pthread_mutex_lock")(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    Count(g_nLocks);
    return RealLock(g_realTryLock, "pthread_mutex_trylock")(m);
}
}
#endif
