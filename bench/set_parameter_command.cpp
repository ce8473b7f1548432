// One SL_CMD_ORVEXFX_SET_PARAMETER through the effect's command entry, with
// the active handle on a large preset set (6 output modes x 8 sound modes x
// 7 presets x 500 parameters, two tags enabled) and the reference engine
// behind the facade: the preset write, the handle's recalculation, the push
// of the changed value to the engine and the facade's cache.
// - BM_SetParameterCommand/P: one effect, P parameters per preset.
// - BM_SetParameterFanOut/N: N main effects on the same set and pair (as a
//   master and its slaves share them), 500 parameters; the command goes to
//   the first, and every effect's engine takes the change.
// bench/set_parameter_callgrind.sh prints instructions per command (only
// the measured calls are collected, see BenchMain.h).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Alg/Shared/COrvexFXManager.h"
#include "BenchMain.h"
#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/PresetSet.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "support/CommandThread.h"

namespace {

using namespace OrvexFX;

class EngineManager : public COrvexFXManager {
  public:
    EngineManager() : COrvexFXManager(ZELM_LIBRARY_DIR "/libzelm-dsp-a9.so") {}
};

std::shared_ptr<PresetSet> MakeLargeSet(uint32_t parameters) {
    PresetFactory factory;
    PresetMap presets;
    for (uint32_t om = 1; om <= 6; ++om) {
        for (uint32_t sm = 1; sm <= 8; ++sm) {
            for (uint32_t tag = 0; tag <= 6; ++tag) {
                const uint32_t mask = tag == 0 ? 0 : 1u << (tag - 1);
                auto p = factory.Create(om, sm, mask, "p", "", 0, static_cast<uint8_t>(tag), false);
                for (uint32_t id = 0; id < parameters; ++id)
                    p->SetParameter(0x100 + id, id + tag);
                presets[{om, sm, mask}] = p;
            }
        }
    }
    return std::make_shared<PresetSet>(presets, PresetMap{},
                                       std::make_shared<PresetHandleFactory>(),
                                       std::make_shared<PresetFactory>());
}

// `effects` main effects on the set and pair (3, 4), the command sent to the
// first.
void RunSetParameter(benchmark::State& state, uint32_t parameters, int64_t effects) {
    zelmtest::CommandThreadScope commandThread;
    EngineManager manager;
    effect_descriptor_t descriptor{};
    const effect_config_t c = zelm_bench::StereoConfig(AUDIO_FORMAT_PCM_16_BIT);
    auto set = MakeLargeSet(parameters);
    set->SetSubtypeMasks(3, 4, 0x3);
    std::vector<std::unique_ptr<ZelmAudioEffect>> all;
    for (int64_t i = 0; i < effects; ++i) {
        all.push_back(std::make_unique<ZelmAudioEffect>(&descriptor, static_cast<int32_t>(i), 13,
                                                        nullptr, &manager));
        ZelmAudioEffect& effect = *all.back();
        if (!effect.HasEngine()) {
            state.SkipWithError("reference engine not found");
            return;
        }
        effect.Config(&c);
        effect.SetPresetSet(set);
        if (effect.SetActive(3, 4, false) != 0) {
            state.SkipWithError("no active pair");
            return;
        }
    }
    // effect_param_t {status, psize 4, vsize 8}, the id, the value.
    uint8_t cmd[24] = {};
    const uint32_t header[4] = {0, 4, 8, 0x100 + 7};
    std::memcpy(cmd, header, sizeof(header));
    double value = 0;
    for (auto _ : state) {
        std::memcpy(cmd + 16, &value, sizeof(value));
        int32_t status = -1;
        uint32_t replySize = sizeof(status);
        ZELM_CALLGRIND_BEGIN();
        all.front()->Command(nullptr, SL_CMD_ORVEXFX_SET_PARAMETER, sizeof(cmd), cmd, &replySize,
                             &status);
        ZELM_CALLGRIND_END();
        benchmark::DoNotOptimize(status);
        value += 0.5;
    }
    state.counters["effects"] = static_cast<double>(effects);
}

void BM_SetParameterCommand(benchmark::State& state) {
    RunSetParameter(state, static_cast<uint32_t>(state.range(0)), 1);
}
BENCHMARK(BM_SetParameterCommand)->Arg(500)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_SetParameterFanOut(benchmark::State& state) {
    RunSetParameter(state, 500, state.range(0));
}
BENCHMARK(BM_SetParameterFanOut)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

ZELM_BENCH_MAIN();
