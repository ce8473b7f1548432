// What the library adds on the audio path: one block through the effect
// interface (manager, effect, engine) against the same block handed straight
// to the engine. The engine runs at its defaults, where it passes audio
// through, so the difference is the library's own cost.
//
// Two ways to run it:
// - as a Google Benchmark program: wall time per block of both paths and
//   their ratio, measured in the same run;
// - with --calls=N [--format=pcm16|float8] [--frames=F]: N blocks through
//   each path, in the two functions ZelmBenchViaLibrary and ZelmBenchDirect,
//   for callgrind to count (bench/process_overhead_callgrind.sh prints the
//   difference per call).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <hardware/audio_effect.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AlgFxApi.h"
#include "zplatform/HostControl.h"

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
    // Each path's input and output lie in one page-aligned block, the output
    // half a page after a page boundary: both paths see the same address
    // pattern, and neither pays for stores that alias the loads 4 KiB apart.
    struct Block {
        uint8_t* base = nullptr;
        uint8_t* in = nullptr;
        uint8_t* out = nullptr;
        explicit Block(size_t bytes) {
            const size_t pages = (bytes + 4095) / 4096;
            base = static_cast<uint8_t*>(std::aligned_alloc(4096, (2 * pages + 1) * 4096));
            in = base;
            out = base + pages * 4096 + 2048;
            std::fill(in, in + bytes, uint8_t{1});
            std::fill(out, out + bytes, uint8_t{0});
        }
        ~Block() { std::free(base); }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
    };
    Block library, engine;
    audio_buffer_t inBuf{}, outBuf{};
    HALGMETERS meters = 0;
    HALGFX alg = 0;
    std::vector<ALGFX_BUFFER> inDesc, outDesc;

    Paths(Format format, uint32_t n)
        : f(format),
          frames(n),
          library(frames * f.channels * SampleBytes(f)),
          engine(frames * f.channels * SampleBytes(f)) {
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
        inBuf = {frames, {library.in}};
        outBuf = {frames, {library.out}};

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
            inDesc[c] = {1, engine.in + c * SampleBytes(f), frames, 0};
            outDesc[c] = {1, engine.out + c * SampleBytes(f), frames, 0};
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
        benchmark::DoNotOptimize(p.library.out);
        benchmark::DoNotOptimize(p.engine.out);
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

// Kept out of line and named plainly so that callgrind reports each on its
// own line; both loops are the same, so their difference is the library's.
extern "C" __attribute__((noinline)) void ZelmBenchViaLibrary(Paths* p, uint32_t calls) {
    for (uint32_t i = 0; i < calls; ++i)
        (*p->h)->process(p->h, &p->inBuf, &p->outBuf);
}

extern "C" __attribute__((noinline)) void ZelmBenchDirect(Paths* p, uint32_t calls) {
    for (uint32_t i = 0; i < calls; ++i)
        p->lib.process(p->alg, p->inDesc.data(), p->outDesc.data(), 0);
}

namespace {

bool TakeOption(const char* arg, const char* name, std::string* value) {
    size_t n = strlen(name);
    if (strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    *value = arg + n + 1;
    return true;
}

int RunCalls(int argc, char** argv) {
    std::string calls = "1000", format = "pcm16", frames = "256";
    for (int i = 1; i < argc; ++i) {
        if (!TakeOption(argv[i], "--calls", &calls) && !TakeOption(argv[i], "--format", &format) &&
            !TakeOption(argv[i], "--frames", &frames)) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    zplatform::SetLogEcho(false);
    Format f = format == "float8" ? Format{true, 8} : Format{false, 2};
    Paths p(f, static_cast<uint32_t>(std::stoul(frames)));
    if (!p.ok) {
        std::fprintf(stderr, "configuration failed\n");
        return 1;
    }
    // Warm-up outside the counted functions: lazy symbol binding, caches.
    for (int i = 0; i < 10; ++i) {
        (*p.h)->process(p.h, &p.inBuf, &p.outBuf);
        p.lib.process(p.alg, p.inDesc.data(), p.outDesc.data(), 0);
    }
    uint32_t n = static_cast<uint32_t>(std::stoul(calls));
    ZelmBenchViaLibrary(&p, n);
    ZelmBenchDirect(&p, n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && strncmp(argv[1], "--calls", 7) == 0)
        return RunCalls(argc, argv);
    zplatform::SetLogEcho(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
