// What tuning costs: one parameter change through the preset set on a set of
// 6 output modes x 8 sound modes x (base + 5 tags) x 500 parameters, with a
// handle active on the changed pair whose listener reads every parameter back
// (as the sound-mode helper does before it pushes them to the engine). The
// set notifies, the handle patches its merged parameters, the reader copies.
//
// Each figure is printed beside its goal. Wall times on shared machines are
// noisy; for instruction counts run bench/preset_callgrind.sh.
#define ZELM_BENCH_COUNT_ALLOCATIONS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchMain.h"
#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/PresetSet.h"

namespace {

using namespace OrvexFX;
using Clock = std::chrono::steady_clock;

// The pair every benchmark changes. Both numbers must stay inside the loops in MakeSet (om below
// 6, sm below 8), since presets exist only there.
constexpr uint32_t kOm = 2, kSm = 3;
constexpr uint32_t kParameters = 500;
// The ids run without gaps from 0x100 to 0x2F3 (0x100 + 499), and the first four are also the
// link-law targets.
constexpr uint32_t kFirstId = 0x100;

// The handle keeps a raw pointer to this listener while the listener owns the handle, so a Reader
// must stay at one address once it is registered. `handle` has to be set before registration
// because the callback dereferences it.
struct Reader : IPresetHandleListener {
    std::shared_ptr<IPresetHandle> handle;
    std::vector<uint32_t> ids;
    std::vector<double> values;
    void OnPresetHandleChanged(uint32_t, uint32_t) override {
        handle->GetAllParameters(ids, values);
    }
};

// Builds four laws, source control t driving parameter kFirstId + t, each with as many target
// points as master points. The bytes are copied into a vector because the serializer that owns the
// buffer ends with this function.
std::vector<uint8_t> LinkLawChunk() {
    std::vector<CLinkLawEntry> entries;
    for (uint32_t t = 0; t < 4; ++t) {
        CLinkLawEntry e(0);
        e.m_nSourceControlId = t;
        e.m_nTargetParamId = kFirstId + t;
        e.m_vMasterValues = {0, 500, 1000};
        e.m_vTargetValues = {-10, -3, 0};
        entries.push_back(e);
    }
    CLinkLawEntrySerializer serializer;
    serializer.Serialize(entries);
    return std::vector<uint8_t>(serializer.GetBuffer(),
                                serializer.GetBuffer() + serializer.GetSize());
}

// Makes 6 x 8 x 6 = 288 presets. Only the base of each pair carries the link laws and the switch
// that activates them; the tags carry plain parameters.
std::shared_ptr<PresetSet> MakeSet() {
    PresetFactory factory;
    PresetMap presets;
    const std::vector<uint8_t> chunk = LinkLawChunk();
    for (uint32_t om = 0; om < 6; ++om) {
        for (uint32_t sm = 0; sm < 8; ++sm) {
            for (uint32_t tag = 0; tag <= 5; ++tag) {
                // Tag 0 is the base with an empty mask and each other tag owns one bit: tag 3
                // gives 1 << 2 = 4. The mask is part of the map key, so two tags sharing a bit
                // would overwrite each other.
                const uint32_t mask = tag == 0 ? 0 : 1u << (tag - 1);
                auto p = factory.Create(om, sm, mask, "p", "", 0, static_cast<uint8_t>(tag), false);
                std::vector<uint32_t> ids(kParameters);
                std::vector<double> values(kParameters);
                for (uint32_t i = 0; i < kParameters; ++i) {
                    ids[i] = kFirstId + i;
                    // Adding the tag makes the layers differ: parameter 10 is 5 in the base and 7
                    // in tag 2.
                    values[i] = i * 0.5 + tag;
                }
                p->SetParameters(ids, values);
                if (tag == 0) {
                    p->SetParameter(kLinkLawActiveParam, 1);  // link laws on
                    p->SetChunk(ZAAC_LINKLAWS, chunk);
                }
                presets[{om, sm, mask}] = p;
            }
        }
    }
    return std::make_shared<PresetSet>(presets, PresetMap{}, nullptr, nullptr);
}

// `set` is declared first, so it is built before the constructor body uses it and outlives the
// reader's handle on destruction.
struct Fixture {
    std::shared_ptr<PresetSet> set = MakeSet();
    Reader reader;
    explicit Fixture(int tags) {
        // Turns a count into that many low bits: 5 gives 0x1F, which covers the tag masks 1 to
        // 0x10, and 0 gives an empty mask, leaving the base alone.
        set->SetSubtypeMasks(static_cast<int>(kOm), static_cast<int>(kSm), (1u << tags) - 1);
        reader.handle = set->RequestPresetHandle(kOm, kSm);
        // Set before the listener is attached, so this change does not call the reader.
        reader.handle->SetLinkLawValue(0, 50);
        reader.handle->SetListener(&reader);
        reader.handle->GetAllParameters(reader.ids, reader.values);  // settled before timing
    }
};

// A running total for the whole process; callers subtract a reading taken just before their loop.
unsigned long long Allocations() {
    return zelm_bench::BenchAllocations().calls.load();
}

// Reorders the samples in place. With an even count it takes the upper of the two middle values:
// {1, 2, 3, 4} gives 3.
double Median(std::vector<double>& v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// `goal` is joined straight onto the label, so it must bring its own leading space, or be empty.
void Report(benchmark::State& state, std::vector<double>& us, unsigned long long allocations,
            const char* goal) {
    const double median = Median(us);
    // Divides by the iterations, not by the samples kept, because allocations are counted on every
    // call while the sample list has a cap.
    const double perCall =
        us.empty() ? 0 : static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["median_us"] = median;
    state.counters["allocs_per_call"] = perCall;
    char label[192];
    std::snprintf(label, sizeof label, "median %.2f us, %.2f allocations a call%s", median, perCall,
                  goal);
    state.SetLabel(label);
}

// range(0): tags enabled on the changed pair (0 or 5).
void BM_ParameterChange(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    std::vector<double> us;
    // Reserved before the first allocation reading, and never outgrown because pushes stop at
    // capacity. The sample list therefore adds nothing to the allocation figure.
    us.reserve(1 << 20);
    uint32_t i = 0;
    double v = 0;
    const unsigned long long before = Allocations();
    for (auto _ : state) {
        // Walks the ids round and round: call 499 changes 0x2F3 and call 500 is back at 0x100.
        const uint32_t id = kFirstId + i++ % kParameters;
        const auto t0 = Clock::now();
        ZELM_CALLGRIND_BEGIN();
        f.set->SetParameter(id, v, static_cast<int>(kOm), static_cast<int>(kSm), 0, false);
        ZELM_CALLGRIND_END();
        const auto t1 = Clock::now();
        if (us.size() < us.capacity())
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        v += 0.5;
        benchmark::DoNotOptimize(f.reader.values.data());
    }
    // The difference is taken before Report runs, so what the report itself allocates is left out.
    Report(state, us, Allocations() - before, " (goal: median <= 20 us, a handful of allocations)");
}
BENCHMARK(BM_ParameterChange)->ArgName("tags")->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

// A tuning session's load: 10,000 changes in a row, cycling over the ids.
void BM_TenThousandChanges(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    constexpr int kChanges = 10000;
    double v = 0;
    double total = 0;
    for (auto _ : state) {
        // The clock is read once around all 10,000 changes, so its cost is spread thin; in
        // exchange there is only a mean, no median.
        const auto t0 = Clock::now();
        for (int c = 0; c < kChanges; ++c) {
            // 10,000 is a multiple of 500, so each iteration changes every id 20 times and the
            // next one starts again at the first id.
            const uint32_t id = kFirstId + static_cast<uint32_t>(c) % kParameters;
            f.set->SetParameter(id, v, static_cast<int>(kOm), static_cast<int>(kSm), 0, false);
            v += 0.25;
        }
        total += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(f.reader.values.data());
    }
    const double perChange = total / static_cast<double>(state.iterations()) / kChanges;
    state.counters["us_per_change"] = perChange;
    char label[96];
    std::snprintf(label, sizeof label, "%.2f us a change, %.1f ms for 10,000", perChange,
                  perChange * kChanges / 1000);
    state.SetLabel(label);
}
BENCHMARK(BM_TenThousandChanges)->ArgName("tags")->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

// A link-law source change: only the link-law values are laid anew.
void BM_LinkLawSourceChange(benchmark::State& state) {
    Fixture f(0);
    std::vector<double> us;
    us.reserve(1 << 20);
    double v = 0;
    const unsigned long long before = Allocations();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ZELM_CALLGRIND_BEGIN();
        f.reader.handle->SetLinkLawValue(0, v);
        ZELM_CALLGRIND_END();
        const auto t1 = Clock::now();
        if (us.size() < us.capacity())
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        // A sawtooth from 0 to about 100 in steps of 0.1. Successive calls pass different values,
        // and the first 0 differs from the 50 set by the fixture.
        v = v >= 100 ? 0 : v + 0.1;
        benchmark::DoNotOptimize(f.reader.values.data());
    }
    Report(state, us, Allocations() - before, "");
}
BENCHMARK(BM_LinkLawSourceChange)->Unit(benchmark::kMicrosecond);

// For comparison: a tag switched on or off rebuilds the handle's layers.
void BM_TagToggle(benchmark::State& state) {
    // Four tags give mask 0xF, leaving 0x10, the fifth tag's bit, for the loop to toggle.
    Fixture f(4);
    int t = 0;
    for (auto _ : state) {
        ZELM_CALLGRIND_BEGIN();
        // The two mask arguments swap on each call, so 0x10 stands in one and then in the other
        // while the four tags already enabled are not named.
        f.set->SetSubtypeMasksEx(static_cast<int>(kOm), static_cast<int>(kSm), (t & 1) ? 0x10 : 0,
                                 (t & 1) ? 0 : 0x10);
        ZELM_CALLGRIND_END();
        ++t;
        benchmark::DoNotOptimize(f.reader.values.data());
    }
}
BENCHMARK(BM_TagToggle)->Unit(benchmark::kMicrosecond);

}  // namespace

ZELM_BENCH_MAIN()
