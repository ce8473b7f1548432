// The cost of one parameter change on an active handle: the set updates the
// user preset and notifies, the listener reads all parameters back (as the
// sound-mode helper does), which recalculates layers and link laws.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/PresetSet.h"

namespace {

using namespace OrvexFX;

struct Reader : IPresetHandleListener {
    std::shared_ptr<IPresetHandle> handle;
    std::vector<uint32_t> ids;
    std::vector<double> values;
    void OnPresetHandleChanged(uint32_t, uint32_t) override {
        handle->GetAllParameters(ids, values);
    }
};

std::shared_ptr<PresetSet> MakeSet(uint32_t parameters) {
    PresetFactory factory;
    PresetMap presets;
    CLinkLawEntrySerializer serializer;
    for (uint32_t tag = 0; tag <= 6; ++tag) {
        const uint32_t mask = tag == 0 ? 0 : 1u << (tag - 1);
        auto p = factory.Create(1, 2, mask, "p", "", 0, static_cast<uint8_t>(tag), false);
        for (uint32_t id = 0; id < parameters; ++id)
            p->SetParameter(0x100 + id, id + tag);
        if (tag == 0) {
            p->SetParameter(2821, 1);
            std::vector<CLinkLawEntry> entries;
            for (uint32_t t = 0; t < 4; ++t) {
                CLinkLawEntry e(0);
                e.m_nTargetParamId = 0x100 + t;
                e.m_vMasterValues = {0, 500, 1000};
                e.m_vTargetValues = {-10, -3, 0};
                entries.push_back(e);
            }
            serializer.Serialize(entries);
            p->SetChunk(ZAAC_LINKLAWS,
                        std::vector<uint8_t>(serializer.GetBuffer(),
                                             serializer.GetBuffer() + serializer.GetSize()));
        }
        presets[{1, 2, mask}] = p;
    }
    return std::make_shared<PresetSet>(presets, PresetMap{}, nullptr, nullptr);
}

void BM_SetParameterNotifyRecalculate(benchmark::State& state) {
    auto set = MakeSet(static_cast<uint32_t>(state.range(0)));
    set->SetSubtypeMasks(1, 2, 0x3);
    Reader reader;
    reader.handle = set->RequestPresetHandle(1, 2);
    reader.handle->SetLinkLawValue(0, 50);
    reader.handle->SetListener(&reader);
    double v = 0;
    for (auto _ : state) {
        set->SetParameter(0x100, v, 1, 2, 0, false);
        v += 0.5;
        benchmark::DoNotOptimize(reader.values.data());
    }
}
BENCHMARK(BM_SetParameterNotifyRecalculate)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_LinkLawSourceChange(benchmark::State& state) {
    auto set = MakeSet(500);
    Reader reader;
    reader.handle = set->RequestPresetHandle(1, 2);
    reader.handle->SetListener(&reader);
    double v = 0;
    for (auto _ : state) {
        reader.handle->SetLinkLawValue(0, v);
        v = v >= 100 ? 0 : v + 0.1;
        benchmark::DoNotOptimize(reader.values.data());
    }
}
BENCHMARK(BM_LinkLawSourceChange)->Unit(benchmark::kMicrosecond);

}  // namespace

ZELM_BENCH_MAIN()
