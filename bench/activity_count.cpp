// The activity detector's cost on the audio thread: one OnProcess call on
// the steady path (the effect already counted as processing).
//
// Two ways to run it:
// - as a Google Benchmark program: wall time per call;
// - with --calls=N: N calls, each through ZelmBenchOnProcess, for callgrind
//   to count (bench/activity_count_callgrind.sh prints the count per call).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
