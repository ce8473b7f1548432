// The benchmarks' main: the library's log lines would drown the report.
//
// Two optional helpers for the programs that measure per-call costs:
// - ZELM_BENCH_COUNT_ALLOCATIONS, defined before including this header,
//   replaces the global operator new/delete with counting ones (calls and
//   live heap bytes), read through BenchAllocations().
// - ZELM_CALLGRIND_BEGIN()/END() bracket one measured call: run under
//   callgrind with --collect-atstart=no, only those calls are counted, and
//   the program says how many there were when it ends (the instruction
//   total divided by that number is the count per call).
#pragma once

#include <benchmark/benchmark.h>
#include <hardware/audio_effect.h>

#include <cstdio>

#include "zplatform/HostControl.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ZELM_CALLGRIND_TOGGLE() CALLGRIND_TOGGLE_COLLECT
#define ZELM_RUNNING_ON_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define ZELM_CALLGRIND_TOGGLE() ((void)0)
#define ZELM_RUNNING_ON_VALGRIND() false
#endif

namespace zelm_bench {
// 48 kHz stereo in and out, the output written: what the benchmarks
// configure their effects with.
inline effect_config_t StereoConfig(decltype(buffer_config_t::format) format) {
    effect_config_t c{};
    c.inputCfg.format = c.outputCfg.format = format;
    c.inputCfg.channels = c.outputCfg.channels = 0x3;
    c.inputCfg.samplingRate = c.outputCfg.samplingRate = 48000;
    c.outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
    return c;
}

inline unsigned long long& CollectedCalls() {
    static unsigned long long n = 0;
    return n;
}
}  // namespace zelm_bench

#define ZELM_CALLGRIND_BEGIN() ZELM_CALLGRIND_TOGGLE()
#define ZELM_CALLGRIND_END()            \
    do {                                \
        ZELM_CALLGRIND_TOGGLE();        \
        ++zelm_bench::CollectedCalls(); \
    } while (0)

#ifdef ZELM_BENCH_COUNT_ALLOCATIONS
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace zelm_bench {
struct Allocations {
    std::atomic<unsigned long long> calls{0};
    std::atomic<long long> liveBytes{0};
};
inline Allocations& BenchAllocations() {
    static Allocations a;
    return a;
}
// Out of line, so that the compiler does not pair a free() it sees inlined
// into a delete expression with the new that made the pointer.
[[gnu::noinline]] inline void Release(void* p) noexcept {
    BenchAllocations().liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)),
                                           std::memory_order_relaxed);
    std::free(p);
}
}  // namespace zelm_bench

void* operator new(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr)
        throw std::bad_alloc();
    auto& a = zelm_bench::BenchAllocations();
    a.calls.fetch_add(1, std::memory_order_relaxed);
    a.liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    if (p != nullptr)
        zelm_bench::Release(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}
#endif

#define ZELM_BENCH_MAIN()                                            \
    int main(int argc, char** argv) {                                \
        zplatform::SetLogEcho(false);                                \
        benchmark::Initialize(&argc, argv);                          \
        benchmark::RunSpecifiedBenchmarks();                         \
        benchmark::Shutdown();                                       \
        if (ZELM_RUNNING_ON_VALGRIND())                              \
            std::fprintf(stderr, "callgrind collected %llu calls\n", \
                         zelm_bench::CollectedCalls());              \
        return 0;                                                    \
    }
