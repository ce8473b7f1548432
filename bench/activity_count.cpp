// The activity detector's cost on the audio thread: one OnProcess call on
// the steady path (the effect already counted as processing), and what the
// count adds to an effect's process call.
//
// Ways to run it:
// - as a Google Benchmark program: wall time per call, the time from an
//   idle effect's first block to its start report, and from a stream-type
//   effect's first block to the processing-state frame in the client pipe;
// - with --calls=N: N calls, each through ZelmBenchOnProcess, for callgrind
//   to count (bench/activity_count_callgrind.sh prints the count per call);
// - with --effect-calls=N: N process calls of a stream-type effect whose
//   detector counts them (ZelmBenchCounted) and N of one without a detector
//   (ZelmBenchUncounted); the difference per call is what the count adds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Shared/IPC/CIpcManager.h"
#include "Shared/IPC/CMsgBase.h"
#include "Shared/IPC/CProcessTimerState.h"
#include "Shared/IPC/IProcessStatusCallback.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmEffectUuids.h"
#include "Shared/ZelmEffects/ZelmStreamTypeEffect.h"
#include "Shared/ZelmHandlers/ZelmStreamType/CZelmStreamTypeHandler.h"
#include "support/CommandThread.h"
#include "support/TempDir.h"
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

// A stream-type effect whose process calls nothing counts (for the
// comparison: the audio path's test for a detector stays).
class UncountedStreamTypeEffect : public OrvexFX::ZelmStreamTypeEffect {
  public:
    using ZelmStreamTypeEffect::ZelmStreamTypeEffect;
    void DropDetector() { SetActivityDetector(nullptr); }
};

// A stream-type effect as its builder makes it, with a 64-frame stereo
// 16-bit block.
struct StreamEffect {
    static const effect_descriptor_t* Descriptor() {
        static effect_descriptor_t d = [] {
            effect_descriptor_t init{};
            init.uuid = OrvexFX::kZelmStreamTypeUuid;
            return init;
        }();
        return &d;
    }
    StreamEffect() { context.pEffect = &effect; }
    void Block() { effect.Process(&context, &in, &out); }
    UncountedStreamTypeEffect effect{Descriptor(), 0, 13, nullptr, nullptr};
    OrvexFX::ZelmContext context{nullptr, nullptr};
    int16_t inBytes[2 * 64] = {};
    int16_t outBytes[2 * 64] = {};
    audio_buffer_t in{64, {inBytes}};
    audio_buffer_t out{64, {outBytes}};
};

// From a stream-type effect's first block to its processing-state frame in
// the client pipe (the detector's wake-up, the tick, the ring, the pump and
// the pipe's worker). Each round starts idle: a new first effect.
void BM_StreamTypeMessageLatency(benchmark::State& state) {
    zelmtest::CommandThreadScope commandThread;
    zelmtest::TempDir dir;
    const std::string fifo = dir.Path() + "/pipe";
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        state.SkipWithError("mkfifo failed");
        return;
    }
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    OrvexFX::CIpcManager& ipc = OrvexFX::CIpcManager::Instance();
    if (reader < 0 || !ipc.Open(fifo)) {
        state.SkipWithError("pipe failed");
        return;
    }
    OrvexFX::CIniFile conf;
    OrvexFX::CZelmStreamTypeHandler handler(conf);
    OrvexFX::CFrameReader frames;
    // Until a processing-state frame with this flag arrived.
    auto await = [&](bool processing) {
        for (;;) {
            char buf[64];
            const ssize_t n = read(reader, buf, sizeof(buf));
            if (n > 0)
                frames.Feed(buf, static_cast<size_t>(n));
            OrvexFX::CFrameReader::Frame f;
            while (frames.Next(f)) {
                if (f.messageId == 1 && f.text.size() == 4 && (f.text[3] != 0) == processing)
                    return;
            }
        }
    };
    double worst = 0;
    for (auto _ : state) {
        auto effect = std::make_unique<StreamEffect>();
        handler.CreateEffect(&effect->context, &OrvexFX::kZelmStreamTypeUuid, 0, 13, nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        effect->Block();
        await(true);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        handler.ReleaseEffect(&effect->context);
        await(false);
    }
    state.counters["max_us"] = worst * 1e6;
    ipc.Close();
    close(reader);
}
BENCHMARK(BM_StreamTypeMessageLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// What the count adds to a process call: the same effect type with and
// without a detector.
extern "C" __attribute__((noinline)) void ZelmBenchCounted(void* p, unsigned long calls) {
    for (unsigned long i = 0; i < calls; ++i)
        static_cast<StreamEffect*>(p)->Block();
}
extern "C" __attribute__((noinline)) void ZelmBenchUncounted(void* p, unsigned long calls) {
    for (unsigned long i = 0; i < calls; ++i)
        static_cast<StreamEffect*>(p)->Block();
}

namespace {

int RunEffectCalls(const char* arg) {
    const unsigned long calls = std::strtoul(arg + std::strlen("--effect-calls="), nullptr, 10);
    zplatform::SetLogEcho(false);
    NoCallback callback;
    auto counted = std::make_unique<StreamEffect>();
    auto uncounted = std::make_unique<StreamEffect>();
    {
        zelmtest::CommandThreadScope commandThread;
        counted->effect.ResetAndStartTimer(&callback);
    }
    uncounted->effect.DropDetector();
    for (int i = 0; i < 10; ++i) {  // the start and warm-up, outside the count
        counted->Block();
        uncounted->Block();
    }
    ZelmBenchCounted(counted.get(), calls);
    ZelmBenchUncounted(uncounted.get(), calls);
    return 0;
}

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
    if (argc > 1 && std::strncmp(argv[1], "--effect-calls=", 15) == 0)
        return RunEffectCalls(argv[1]);
    zplatform::SetLogEcho(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
