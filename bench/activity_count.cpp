// The activity detector's cost on the audio thread: one OnProcess call on
// the steady path (the effect already counted as processing).
//
// Two ways to run it:
// - as a Google Benchmark program: wall time per call, and the time from
//   an idle effect's first block to its start report;
// - with --calls=N: N calls, each through ZelmBenchOnProcess, for callgrind
//   to count (bench/activity_count_callgrind.sh prints the count per call).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Shared/IPC/CProcessTimerState.h"
#include "Shared/IPC/IProcessStatusCallback.h"
#include "zplatform/HostControl.h"

namespace {

struct NoCallback : OrvexFX::IProcessStatusCallback {
    void ProcessStarted() override {}
    void ProcessStopped() override {}
};

}  // namespace

// Out of line and named plainly so that callgrind reports it on its own
// line: what an effect's process call adds is this function's body.
extern "C" __attribute__((noinline)) void ZelmBenchOnProcess(OrvexFX::CProcessTimerState* p) {
    p->OnProcess();
}

namespace {

void BM_ActivityCount(benchmark::State& state) {
    NoCallback callback;
    OrvexFX::CProcessTimerState detector(&callback, 60000);
    detector.OnProcess();  // the start: flagged once, outside the loop
    for (auto _ : state)
        ZelmBenchOnProcess(&detector);
}
BENCHMARK(BM_ActivityCount);

// From an idle effect's first block to its ProcessStarted on the tick
// thread (wall time, the wake-up and one pass).
struct StartSignal : OrvexFX::IProcessStatusCallback {
    std::atomic<bool> started{false};
    void ProcessStarted() override { started.store(true, std::memory_order_release); }
    void ProcessStopped() override {}
};

void BM_StartLatency(benchmark::State& state) {
    double worst = 0;
    for (auto _ : state) {
        StartSignal callback;
        OrvexFX::CProcessTimerState detector(&callback, 60000);
        const auto t0 = std::chrono::steady_clock::now();
        detector.OnProcess();
        while (!callback.started.load(std::memory_order_acquire))
            std::this_thread::yield();
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["max_us"] = worst * 1e6;
}
BENCHMARK(BM_StartLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

int RunCalls(const char* arg) {
    const unsigned long calls = std::strtoul(arg + std::strlen("--calls="), nullptr, 10);
    zplatform::SetLogEcho(false);
    NoCallback callback;
    OrvexFX::CProcessTimerState detector(&callback, 60000);
    for (int i = 0; i < 10; ++i)  // the start and warm-up, outside the count
        detector.OnProcess();
    for (unsigned long i = 0; i < calls; ++i)
        ZelmBenchOnProcess(&detector);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strncmp(argv[1], "--calls=", 8) == 0)
        return RunCalls(argv[1]);
    zplatform::SetLogEcho(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
