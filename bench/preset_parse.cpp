// Parse throughput of a large preset file (6 output modes x 8 sound modes, a
// base and 6 tag presets per pair, 500 parameters each: 2.2 MB) as a ratio to
// a plain scan that sums the same bytes one at a time, both timed in the same
// run. The scan is kept scalar (one byte a step, as a byte-wise reader walks);
// a vectorised sum would measure the memory bus instead.
#define ZELM_BENCH_COUNT_ALLOCATIONS
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "BenchMain.h"
#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/ZpsBufferReader.h"
#include "LargePresetFile.h"
#include "Shared/Utils/ByteIo.h"

namespace {

using namespace OrvexFX;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kPresets = zelm_bench::kLargeFilePresets;

const std::vector<uint8_t>& File() {
    static const std::vector<uint8_t> file = zelm_bench::LargePresetFile();
    return file;
}

#if defined(__clang__)
uint64_t ScanBytes(const std::vector<uint8_t>& bytes) {
    uint64_t sum = 0;
#pragma clang loop vectorize(disable) interleave(disable)
    for (uint8_t b : bytes)
        sum += b;
    return sum;
}
#else
__attribute__((optimize("no-tree-vectorize"))) uint64_t ScanBytes(
    const std::vector<uint8_t>& bytes) {
    uint64_t sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return sum;
}
#endif

// One iteration parses the file and scans it; the counters give both rates,
// their ratio, the heap the parsed presets hold and the allocations a preset.
void BM_ParseVsScan(benchmark::State& state) {
    const auto& file = File();
    const double mb = static_cast<double>(file.size()) / 1e6;
    Clock::duration parse{}, scan{};
    unsigned long long allocations = 0;
    long long heap = 0;
    for (auto _ : state) {
        auto& a = zelm_bench::BenchAllocations();
        const unsigned long long calls0 = a.calls.load();
        const long long live0 = a.liveBytes.load();
        auto reader = std::make_unique<ZpsBufferReader>(nullptr, nullptr, nullptr);
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(reader->ParseBuffer(file, false));
        const auto t1 = Clock::now();
        heap = a.liveBytes.load() - live0;
        allocations = a.calls.load() - calls0;
        reader.reset();  // freeing the presets is not part of parsing
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(ScanBytes(file));
        const auto t3 = Clock::now();
        parse += t1 - t0;
        scan += t3 - t2;
    }
    const double n = static_cast<double>(state.iterations());
    const double parseMBps = mb * n / std::chrono::duration<double>(parse).count();
    const double scanMBps = mb * n / std::chrono::duration<double>(scan).count();
    const double ratio = parseMBps / scanMBps;
    state.counters["parse_MBps"] = parseMBps;
    state.counters["scan_MBps"] = scanMBps;
    state.counters["ratio"] = ratio;
    state.counters["allocs_per_preset"] = static_cast<double>(allocations) / kPresets;
    state.counters["heap_MB"] = static_cast<double>(heap) / 1e6;
    char label[160];
    std::snprintf(label, sizeof label,
                  "ratio %.2f (goal >= 0.5), %.1f allocations a preset, %.1f MB heap for %.1f MB",
                  ratio, static_cast<double>(allocations) / kPresets,
                  static_cast<double>(heap) / 1e6, mb);
    state.SetLabel(label);
}
BENCHMARK(BM_ParseVsScan)->Unit(benchmark::kMillisecond);

// The two halves alone, for callgrind (bench/preset_callgrind.sh).
void BM_ParseBuffer(benchmark::State& state) {
    const auto& file = File();
    for (auto _ : state) {
        ZpsBufferReader reader(nullptr, nullptr, nullptr);
        ZELM_CALLGRIND_BEGIN();
        benchmark::DoNotOptimize(reader.ParseBuffer(file, false));
        ZELM_CALLGRIND_END();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ParseBuffer)->Unit(benchmark::kMillisecond);

void BM_ScanBytes(benchmark::State& state) {
    const auto& file = File();
    for (auto _ : state) {
        ZELM_CALLGRIND_BEGIN();
        benchmark::DoNotOptimize(ScanBytes(file));
        ZELM_CALLGRIND_END();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ScanBytes)->Unit(benchmark::kMillisecond);

// Parsing and building the set from it (user twins, collections).
void BM_ParseAndBuildSet(benchmark::State& state) {
    const auto& file = File();
    for (auto _ : state) {
        ZpsBufferReader reader(nullptr, nullptr, nullptr);
        reader.ParseBuffer(file, false);
        benchmark::DoNotOptimize(reader.Read());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ParseAndBuildSet)->Unit(benchmark::kMillisecond);

}  // namespace

ZELM_BENCH_MAIN()
