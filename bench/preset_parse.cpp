// Parse throughput of a large preset file (6 output modes x 8 sound modes,
// a base and 6 tag presets per pair, 500 parameters each) against copying
// the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchMain.h"
#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/ZpsBufferReader.h"
#include "Shared/Utils/ByteIo.h"

namespace {

using namespace OrvexFX;

std::vector<uint8_t> LargeFile() {
    PresetFactory factory;
    std::vector<char> body;
    uint16_t count = 0;
    AppendLE(body, count);
    for (uint32_t om = 0; om < 6; ++om) {
        for (uint32_t sm = 0; sm < 8; ++sm) {
            for (uint32_t tag = 0; tag <= 6; ++tag) {
                auto p = factory.Create(om, sm, tag == 0 ? 0 : 1u << (tag - 1), "preset", "", 0,
                                        static_cast<uint8_t>(tag), false);
                for (uint32_t id = 0; id < 500; ++id)
                    p->SetParameter(0x100 + id, id * 0.5 + tag);
                PresetUtils::AppendPresetRecord(*p, body);
                ++count;
            }
        }
    }
    PatchLE(body, 0, count);
    std::vector<char> file;
    AppendLE(file, kZpsMagic);
    AppendLE(file, uint32_t{0});
    AppendLE(file, static_cast<uint32_t>(body.size() + 1));
    AppendLE(file, static_cast<uint8_t>(ZPS_SECTION_PRESETS));
    AppendRaw(file, body.data(), body.size());
    PatchLE(file, 4, static_cast<uint32_t>(file.size()));
    return std::vector<uint8_t>(file.begin(), file.end());
}

const std::vector<uint8_t>& File() {
    static const std::vector<uint8_t> file = LargeFile();
    return file;
}

void BM_ParseBuffer(benchmark::State& state) {
    const auto& file = File();
    for (auto _ : state) {
        ZpsBufferReader reader(nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(reader.ParseBuffer(file, false));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ParseBuffer)->Unit(benchmark::kMillisecond);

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

void BM_CopyBytes(benchmark::State& state) {
    const auto& file = File();
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_CopyBytes)->Unit(benchmark::kMillisecond);

}  // namespace

ZELM_BENCH_MAIN()
