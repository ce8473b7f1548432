// The heap an idle main effect holds, through the library's own entry
// (AELI): BM_IdleEffects/N creates N main effects after a first one made the
// process-wide state, and reports the live heap each adds and the
// allocations its creation made (every operator new of the process is
// counted, see BenchMain.h).
#define ZELM_BENCH_COUNT_ALLOCATIONS
#include <hardware/audio_effect.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchMain.h"
#include "EffectLibrary.h"

namespace {

const effect_uuid_t& kAudioUuid = zelm_bench::kMainEffectUuid;

audio_effect_library_t* g_aeli = nullptr;

audio_effect_library_t* Load() {
    return zelm_bench::LoadEffectLibrary();
}

void BM_IdleEffects(benchmark::State& state) {
    if (g_aeli == nullptr)
        g_aeli = Load();
    const size_t n = static_cast<size_t>(state.range(0));
    double bytes = 0, allocations = 0;
    for (auto _ : state) {
        effect_handle_t first = nullptr;
        g_aeli->create_effect(&kAudioUuid, 0, 13, &first);
        auto& a = zelm_bench::BenchAllocations();
        std::vector<effect_handle_t> handles(n, nullptr);
        const long long liveV = a.liveBytes.load();
        const unsigned long long callsV = a.calls.load();
        for (size_t i = 0; i < n; ++i)
            g_aeli->create_effect(&kAudioUuid, static_cast<int32_t>(100 + i), 13, &handles[i]);
        bytes = static_cast<double>(a.liveBytes.load() - liveV) / static_cast<double>(n);
        allocations = static_cast<double>(a.calls.load() - callsV) / static_cast<double>(n);
        for (effect_handle_t h : handles)
            g_aeli->release_effect(h);
        g_aeli->release_effect(first);
    }
    state.counters["bytes_per_effect"] = bytes;
    state.counters["allocations_per_effect"] = allocations;
    char label[120];
    std::snprintf(label, sizeof label,
                  "%.2f KiB and %.1f allocations an idle main effect (goal <= 3 KiB, <= 20)",
                  bytes / 1024, allocations);
    state.SetLabel(label);
}
BENCHMARK(BM_IdleEffects)->Arg(32)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

ZELM_BENCH_MAIN()
