// The master and its slaves on the reference engine with the demo presets:
// - BM_SetOmFanOut/N: one SL_CMD_ORVEXFX_SET_OM sent to the master with N
//   slaves, as the effects manager runs it (the master's answer, then the
//   handler's replay on every slave: each switches pair and pushes its
//   whole parameter set to its engine). Output modes 1 and 2 alternate.
// - BM_SetOmCycle/N: the same with output modes 1, 2 and 3 in turn, so that
//   no effect finds the pair it goes to among the handles it kept: each
//   takes a new handle (made out of the one it drops) over the pair's list,
//   merged once for all.
// - BM_CopyState: a new slave takes over the master's state (custom output
//   mode, user sound mode, enable states, two bypass user cases, session
//   flag). Each copy goes into a fresh slave (made outside the count).
// bench/master_slave_callgrind.sh prints instructions per command and per
// copy (only the measured calls are collected, see BenchMain.h).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Alg/Shared/COrvexFXManager.h"
#include "BenchMain.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "Shared/ZelmHandlers/ZelmAudio/CZelmAudioHandler.h"
#include "support/CommandThread.h"

namespace {

using namespace OrvexFX;

class EngineManager : public COrvexFXManager {
  public:
    EngineManager() : COrvexFXManager(ZELM_LIBRARY_DIR "/libzelm-dsp-a9.so") {}
};

const effect_descriptor_t* Descriptor() {
    static const effect_descriptor_t d = [] {
        effect_descriptor_t x{};
        x.uuid = kZelmAudioUuid;
        return x;
    }();
    return &d;
}

// A configured main effect with its handle, known to the handler if given.
struct Effect {
    Effect(COrvexFXManager& manager, CZelmAudioHandler* handler, int32_t session)
        : effect(Descriptor(), session, 13, nullptr, &manager) {
        context.pEffect = &effect;
        const effect_config_t c = zelm_bench::StereoConfig(AUDIO_FORMAT_PCM_FLOAT);
        effect.Config(&c);
        if (handler != nullptr)
            handler->CreateEffect(&context, &kZelmAudioUuid, session, 13, nullptr);
    }
    ZelmAudioEffect effect;
    ZelmContext context{};
};

struct Graph {
    static CIniFile& Primary13(CIniFile& c) {
        c.LoadFromString("[PRIMARY_IOHANDLE]\nIO=13\n");
        return c;
    }
    bool Start() ZELM_REQUIRES_COMMAND_LOCK {
        master = std::make_unique<Effect>(manager, &handler, 0);
        if (!master->effect.HasEngine() ||
            master->effect.LoadPresetsFile(ZELM_DEMO_PRESET_FILE, "") != 0)
            return false;
        return master->effect.SetActive(1, 2, false) == 0;
    }
    int32_t Send(ZelmContext& to, uint32_t code, uint32_t size,
                 void* data) ZELM_REQUIRES_COMMAND_LOCK {
        int32_t status = 0;
        uint32_t replySize = sizeof(status);
        const int32_t r = to.pEffect->Command(&to, code, size, data, &replySize, &status);
        handler.Command(&to, code, size, data, &replySize, &status);
        return r;
    }
    EngineManager manager;
    CIniFile conf;
    CZelmAudioHandler handler{Primary13(conf)};
    std::unique_ptr<Effect> master;
};

// Output modes in turn from `modes` (1 up), N slaves.
void RunSetOm(benchmark::State& state, uint16_t modes) {
    zelmtest::CommandThreadScope commandThread;
    Graph graph;
    if (!graph.Start()) {
        state.SkipWithError("reference engine or demo presets not found");
        return;
    }
    std::vector<std::unique_ptr<Effect>> slaves;
    for (int64_t i = 0; i < state.range(0); ++i) {
        slaves.push_back(
            std::make_unique<Effect>(graph.manager, &graph.handler, static_cast<int32_t>(i + 1)));
        slaves.back()->effect.SetActive(1, 2, false);
    }
    uint16_t om = 2;
    for (auto _ : state) {
        ZELM_CALLGRIND_BEGIN();
        const int32_t r = graph.Send(graph.master->context, SL_CMD_ORVEXFX_SET_OM, sizeof(om), &om);
        ZELM_CALLGRIND_END();
        benchmark::DoNotOptimize(r);
        om = static_cast<uint16_t>(om % modes + 1);
    }
    int32_t o = 0, s = 0, u = 0;
    slaves.back()->effect.GetActive(o, s, u);
    if (o != (om == 1 ? modes : om - 1))
        state.SkipWithError("the slaves did not follow");
    state.counters["slaves"] = static_cast<double>(state.range(0));
}

void BM_SetOmFanOut(benchmark::State& state) {
    RunSetOm(state, 2);
}
BENCHMARK(BM_SetOmFanOut)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_SetOmCycle(benchmark::State& state) {
    RunSetOm(state, 3);
}
BENCHMARK(BM_SetOmCycle)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_CopyState(benchmark::State& state) {
    zelmtest::CommandThreadScope commandThread;
    Graph graph;
    if (!graph.Start()) {
        state.SkipWithError("reference engine or demo presets not found");
        return;
    }
    ZelmAudioEffect& master = graph.master->effect;
    master.SetCustomOutputMode(3, 2);
    master.SetUserSoundMode(1);
    master.SetEnabled("", true);
    master.SetForceBypassAlg("", 3, true);
    master.SetForceBypassAlg("", 20, true);
    master.SetHasActiveSession(true);
    int32_t session = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // Not through the handler, which would copy at creation.
        auto slave = std::make_unique<Effect>(graph.manager, nullptr, session++);
        slave->effect.SetPresetSet(graph.handler.GetPresetSet());
        slave->effect.SetActive(1, 2, false);
        state.ResumeTiming();
        ZELM_CALLGRIND_BEGIN();
        slave->effect.CopyState(&master);
        ZELM_CALLGRIND_END();
        state.PauseTiming();
        slave.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyState)->Unit(benchmark::kMicrosecond);

}  // namespace

ZELM_BENCH_MAIN()
