// Recording on the audio thread: RecordInput + RecordOutput of one block
// (float, 8 channels) against a memcpy of the same bytes into a buffer the
// size of the recorder's pool, at advancing offsets as the pool is written.
// The writer thread runs meanwhile; between timed calls the loop lets it
// catch up before the pool fills, so every timed call is a successful
// hand-over (the "lost" counter must stay 0). Both sides time each call
// alike with the steady clock.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "Cross/Recording/RecordingMemoryPool.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kChannels = 8;
const ALGFX_AUDIO_FORMAT kFormat{1, 0, kChannels, 48000, 32, 4, 4 * kChannels};

std::string ScratchDir() {
    // Memory-backed when there is one, so the writer keeps up.
    char templ[64];
    snprintf(templ, sizeof(templ), "%s/zelm-bench-XXXXXX",
             access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    const char* made = mkdtemp(templ);
    return made != nullptr ? made : "/tmp";
}

// The two measured operations, kept out of line so that callgrind can count
// their instructions per call:
//   valgrind --tool=callgrind --toggle-collect='*RecordBlock*' --toggle-collect='*CopyBlock*'
//       bench_recording --benchmark_min_time=0.05
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep -E 'RecordBlock|CopyBlock'
// (divide by the iteration counts the benchmark prints).
__attribute__((noinline)) void RecordBlock(OrvexFX::ZelmEffectRecording& rec, const float* in,
                                           const float* out, size_t frames) {
    rec.RecordInput(in, frames);
    rec.RecordOutput(out, frames);
}

__attribute__((noinline)) void CopyBlock(uint8_t* pool, size_t& at, size_t poolSize,
                                         const float* in, const float* out, size_t bytes) {
    for (const float* src : {in, out}) {
        if (at + bytes > poolSize)
            at = 0;
        memcpy(pool + at, src, bytes);
        at += bytes;
    }
}

void RemovePair(OrvexFX::ZelmEffectRecording& r) {
    std::string in, out;
    r.GetRecordFileNames(in, out);
    unlink(in.c_str());
    unlink(out.c_str());
}

void BM_RecordInputOutput(benchmark::State& state) {
    const size_t frames = static_cast<size_t>(state.range(0));
    const size_t bytes = frames * kChannels * sizeof(float);
    std::vector<float> in(frames * kChannels, 0.25f), out(frames * kChannels, -0.25f);
    OrvexFX::CIniFile conf;
    const std::string dir = ScratchDir();
    OrvexFX::ZelmEffectRecording rec(30, &conf, 13, 0);
    rec.SetRecordFilePrefix(dir + "/bench");
    rec.SetAudioFormat(kFormat, kFormat);
    rec.Enable();
    rec.SetIsPlaying(true);
    // Blocks per stretch: a quarter of the pool, then the writer catches up.
    const size_t perStretch =
        OrvexFX::RecordingMemoryPool::kDefaultCapacity / 4 / (2 * (bytes + 4));
    size_t n = 0, stretches = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        RecordBlock(rec, in.data(), out.data(), frames);
        auto t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (++n == perStretch) {
            n = 0;
            rec.WaitForWrites();
            // Start a new pair now and then so the files stay small.
            if (++stretches % 64 == 0) {
                rec.Disable();
                rec.WaitForWrites();
                RemovePair(rec);
                rec.Enable();
            }
        }
    }
    rec.SetIsPlaying(false);
    rec.WaitForWrites();
    RemovePair(rec);
    rmdir(dir.c_str());
    state.counters["lost"] = static_cast<double>(rec.GetLostBlocks());
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(bytes));
}

void BM_MemcpySameBytes(benchmark::State& state) {
    const size_t frames = static_cast<size_t>(state.range(0));
    const size_t bytes = frames * kChannels * sizeof(float);
    std::vector<float> in(frames * kChannels, 0.25f), out(frames * kChannels, -0.25f);
    std::vector<uint8_t> pool(OrvexFX::RecordingMemoryPool::kDefaultCapacity);
    size_t at = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        CopyBlock(pool.data(), at, pool.size(), in.data(), out.data(), bytes);
        benchmark::DoNotOptimize(pool.data());
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_RecordInputOutput)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime();
BENCHMARK(BM_MemcpySameBytes)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime();

}  // namespace

ZELM_BENCH_MAIN();
