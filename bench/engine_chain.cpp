// Cost of the full chain (every band active, limiter on) per block, as a
// fraction of the block's duration at 48 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AlgFxApi.h"

extern "C" {
// Declared by hand with C linkage, so the linker matches these by name alone: a parameter list
// that differs from the library's definition would still link and then misbehave at run time.
ALGFX_BOOL ALGFX_Initialize(HALGFX*, uint32_t, const char*, const ALGFX_AUDIO_FORMAT*,
                            const ALGFX_AUDIO_FORMAT*, HALGMETERS, uint32_t, uint32_t, uint32_t,
                            uint32_t, uint32_t);
ALGFX_BOOL ALGFX_Uninitialize(HALGFX);
ALGFX_BOOL ALGFX_SetParametersArray(HALGFX, const uint32_t*, const double*, uint32_t);
ALGFX_BOOL ALGFX_Process(HALGFX, const ALGFX_BUFFER*, ALGFX_BUFFER*, uint32_t);
HALGMETERS ALGMETERS_Initialize(uint32_t, uint32_t, uint32_t);
ALGFX_BOOL ALGMETERS_Uninitialize(HALGMETERS);
}

namespace {

constexpr uint32_t kRate = 48000;

template <typename Sample>
void FullChain(benchmark::State& state, uint32_t channels) {
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    const bool isFloat = sizeof(Sample) == 4;
    // The last three values follow from Sample and channels: 16, 2 and 4 for 16-bit stereo, 32, 4
    // and 32 for 8 float channels.
    const ALGFX_AUDIO_FORMAT f{1,
                               isFloat ? 0u : 1u,
                               channels,
                               kRate,
                               sizeof(Sample) * 8,
                               sizeof(Sample),
                               static_cast<uint32_t>(sizeof(Sample) * channels)};
    HALGMETERS meters = ALGMETERS_Initialize(0, 0, 0);
    HALGFX h = 0;
    if (ALGFX_Initialize(&h, 0, "ZAM", &f, &f, meters, 0, 0, 0, 0, 0) == 0) {
        state.SkipWithError("initialisation failed");
        return;
    }
    // The two lists run in parallel, values[i] belonging to ids[i], so every push into one needs
    // its partner in the other.
    std::vector<uint32_t> ids = {0x0001, 0x0002, 0x0200, 0x0201};
    std::vector<double> values = {3.0, -1.0, 1.0, -3.0};
    // Ids step by 0x10 per band: band 0 sets 0x0100 to 1 and 0x0102 to -4, band 7 sets 0x0170 to 3
    // and 0x0172 to 4.
    for (uint32_t b = 0; b < 8; ++b) {
        ids.push_back(0x0100 + 0x10 * b);
        values.push_back(1 + b % 5);
        ids.push_back(0x0102 + 0x10 * b);
        values.push_back(b % 2 ? 4.0 : -4.0);
    }
    ALGFX_SetParametersArray(h, ids.data(), values.data(), static_cast<uint32_t>(ids.size()));

    std::vector<Sample> in(static_cast<size_t>(frames) * channels), out(in.size());
    // Peaks at 0.9 of full scale, about 29490 for 16-bit samples.
    for (size_t i = 0; i < in.size(); ++i) {
        const double v = 0.9 * std::sin(0.01 * static_cast<double>(i));
        in[i] = isFloat ? static_cast<Sample>(v) : static_cast<Sample>(v * 32767);
    }
    // One entry per channel, starting at that channel's first interleaved sample; the entries
    // point into in and out, so neither may be resized after this.
    std::vector<ALGFX_BUFFER> bi(channels), bo(channels);
    for (uint32_t c = 0; c < channels; ++c) {
        bi[c] = {1, &in[c], frames, 0};
        bo[c] = {1, &out[c], frames, 0};
    }
    for (auto _ : state) {
        ALGFX_Process(h, bi.data(), bo.data(), 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double blockSeconds = static_cast<double>(frames) / kRate;
    // Inverting the rate gives time / (iterations * blockSeconds): 64 frames last 1.333 ms, so
    // 13.3 us per block reports about 0.01.
    state.counters["rt_fraction"] = benchmark::Counter(
        blockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The effect was given the meters handle at initialisation, so it goes first.
    ALGFX_Uninitialize(h);
    ALGMETERS_Uninitialize(meters);
}

void Pcm16Stereo(benchmark::State& state) {
    FullChain<int16_t>(state, 2);
}
void Float8Channels(benchmark::State& state) {
    FullChain<float>(state, 8);
}

BENCHMARK(Pcm16Stereo)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(Float8Channels)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
