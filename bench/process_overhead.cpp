// What the library adds on the audio path: one block through the effect
// interface (manager, effect, facade, wrapper, engine) against the same block
// handed straight to the engine. The engine runs at its defaults, where it
// passes audio through, so the difference is the library's own cost.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <hardware/audio_effect.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AlgFxApi.h"

namespace {

const effect_uuid_t kAudioUuid = {
    0x5b7e2d91, 0xc4a3, 0x4f68, 0xa1d9, {0x62, 0xf0, 0xe8, 0xb3, 0xc5, 0xa7}};

struct Library {
    audio_effect_library_t* aeli = nullptr;
    PFN_ALGMETERS_Initialize metersInit = nullptr;
    PFN_ALGFX_Initialize init = nullptr;
    PFN_ALGFX_Process process = nullptr;
    PFN_ALGFX_Uninitialize uninit = nullptr;
    PFN_ALGMETERS_Uninitialize metersUninit = nullptr;

    Library() {
        void* lib = dlopen(ZELM_EFFECT_LIBRARY, RTLD_NOW);
        void* engine = dlopen(ZELM_LIBRARY_DIR "/libzelm-dsp-a9.so", RTLD_NOW);
        if (lib == nullptr || engine == nullptr) {
            std::fprintf(stderr, "cannot load: %s\n", dlerror());
            std::abort();
        }
        aeli = static_cast<audio_effect_library_t*>(dlsym(lib, "AELI"));
        metersInit =
            reinterpret_cast<PFN_ALGMETERS_Initialize>(dlsym(engine, "ALGMETERS_Initialize"));
        init = reinterpret_cast<PFN_ALGFX_Initialize>(dlsym(engine, "ALGFX_Initialize"));
        process = reinterpret_cast<PFN_ALGFX_Process>(dlsym(engine, "ALGFX_Process"));
        uninit = reinterpret_cast<PFN_ALGFX_Uninitialize>(dlsym(engine, "ALGFX_Uninitialize"));
        metersUninit =
            reinterpret_cast<PFN_ALGMETERS_Uninitialize>(dlsym(engine, "ALGMETERS_Uninitialize"));
    }
};

Library& Lib() {
    static Library lib;
    return lib;
}

struct Format {
    bool isFloat;
    uint32_t channels;
};

Format FormatOf(const benchmark::State& state) {
    return state.range(0) == 0 ? Format{false, 2} : Format{true, 8};
}

size_t SampleBytes(const Format& f) {
    return f.isFloat ? 4 : 2;
}

// The effect path and the direct path, set up side by side on their own
// buffers of the same size.
struct Paths {
    Library& lib = Lib();
    Format f;
    uint32_t frames;
    effect_handle_t h = nullptr;
    std::vector<uint8_t> in, out, engineIn, engineOut;
    audio_buffer_t inBuf{}, outBuf{};
    HALGMETERS meters = 0;
    HALGFX alg = 0;
    std::vector<ALGFX_BUFFER> inDesc, outDesc;

    Paths(Format format, uint32_t n) : f(format), frames(n) {
        size_t bytes = frames * f.channels * SampleBytes(f);
        in.assign(bytes, 1);
        out.assign(bytes, 0);
        engineIn.assign(bytes, 1);
        engineOut.assign(bytes, 0);

        lib.aeli->create_effect(&kAudioUuid, 0, 13, &h);
        effect_config_t config{};
        for (buffer_config_t* c : {&config.inputCfg, &config.outputCfg}) {
            c->samplingRate = 48000;
            c->channels = (1u << f.channels) - 1;
            c->format = f.isFloat ? AUDIO_FORMAT_PCM_FLOAT : AUDIO_FORMAT_PCM_16_BIT;
            c->mask = EFFECT_CONFIG_ALL;
        }
        config.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
        int32_t status = -1;
        uint32_t replySize = sizeof(status);
        (*h)->command(h, EFFECT_CMD_SET_CONFIG, sizeof(config), &config, &replySize, &status);
        inBuf = {frames, {in.data()}};
        outBuf = {frames, {out.data()}};

        ALGFX_AUDIO_FORMAT fmt{1,
                               f.isFloat ? 0u : 1u,
                               f.channels,
                               48000,
                               f.isFloat ? 32u : 16u,
                               static_cast<uint32_t>(SampleBytes(f)),
                               static_cast<uint32_t>(SampleBytes(f) * f.channels)};
        meters = lib.metersInit(0, 0, 0);
        lib.init(&alg, 0, "ZAM", &fmt, &fmt, meters, 0, 0, 0, 0, 0);
        inDesc.resize(f.channels);
        outDesc.resize(f.channels);
        for (uint32_t c = 0; c < f.channels; ++c) {
            inDesc[c] = {1, engineIn.data() + c * SampleBytes(f), frames, 0};
            outDesc[c] = {1, engineOut.data() + c * SampleBytes(f), frames, 0};
        }
        ok = status == 0 && alg != 0;
    }
    ~Paths() {
        lib.aeli->release_effect(h);
        lib.uninit(alg);
        lib.metersUninit(meters);
    }
    bool ok = false;
};

// One iteration runs the same block through both paths and times each;
// the counters give the mean time per block and the ratio library/direct.
void BM_ProcessOverhead(benchmark::State& state) {
    Paths p(FormatOf(state), static_cast<uint32_t>(state.range(1)));
    if (!p.ok) {
        state.SkipWithError("configuration failed");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration viaLibrary{}, direct{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        (*p.h)->process(p.h, &p.inBuf, &p.outBuf);
        auto t1 = Clock::now();
        p.lib.process(p.alg, p.inDesc.data(), p.outDesc.data(), 0);
        auto t2 = Clock::now();
        viaLibrary += t1 - t0;
        direct += t2 - t1;
        benchmark::DoNotOptimize(p.out.data());
        benchmark::DoNotOptimize(p.engineOut.data());
    }
    double n = static_cast<double>(state.iterations());
    double libNs = std::chrono::duration<double, std::nano>(viaLibrary).count() / n;
    double engineNs = std::chrono::duration<double, std::nano>(direct).count() / n;
    state.counters["library_ns"] = libNs;
    state.counters["engine_ns"] = engineNs;
    state.counters["ratio"] = engineNs > 0 ? libNs / engineNs : 0;
}

// range(0): 0 = 16-bit stereo, 1 = float 8 channels; range(1): frames.
void Args(benchmark::internal::Benchmark* b) {
    for (int format : {0, 1})
        for (int frames : {64, 256, 1024})
            b->Args({format, frames});
}

BENCHMARK(BM_ProcessOverhead)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
