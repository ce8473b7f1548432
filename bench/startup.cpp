// Start-up cost, through the library's own entry (AELI):
// BM_LoadToFirstEffect is dlopen of the effect library, then the first main
// effect created (one call per process: the library loads once).
// bench/startup_callgrind.sh splits its instructions into the dynamic
// linker's and the library's own. (bench/idle_effect.cpp has the heap an
// idle effect holds.)
#include <hardware/audio_effect.h>

#include <cstdio>
#include <cstdlib>

#include "BenchMain.h"
#include "EffectLibrary.h"

namespace {

const effect_uuid_t& kAudioUuid = zelm_bench::kMainEffectUuid;

audio_effect_library_t* g_aeli = nullptr;

audio_effect_library_t* Load() {
    return zelm_bench::LoadEffectLibrary();
}

void BM_LoadToFirstEffect(benchmark::State& state) {
    for (auto _ : state) {
        if (g_aeli != nullptr) {
            state.SkipWithError("the library loads once per process");
            break;
        }
        effect_handle_t h = nullptr;
        ZELM_CALLGRIND_BEGIN();
        g_aeli = Load();
        const int32_t r = g_aeli->create_effect(&kAudioUuid, 0, 13, &h);
        ZELM_CALLGRIND_END();
        if (r != 0)
            state.SkipWithError("create_effect refused");
        g_aeli->release_effect(h);
    }
}
BENCHMARK(BM_LoadToFirstEffect)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

ZELM_BENCH_MAIN()
