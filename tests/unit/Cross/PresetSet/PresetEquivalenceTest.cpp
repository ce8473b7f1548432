// Random operations applied both to a preset set and to a plain model of it
// (maps and a full recompute of every handle); after each step every live
// handle must show exactly what the model computes. A failure names its seed
// and step, so it can be replayed.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>

#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/LinkLaws.h"
#include "PresetFixtures.h"

namespace OrvexFX {
namespace {

using namespace testing_presets;

// Mask 0 is the base preset; the others are subtype presets with one bit each. The ascending order
// matters only for readability, as Compute sorts the layers itself.
constexpr uint32_t kMasks[] = {0, 0x1, 0x2, 0x4};
constexpr uint32_t kSupported = 0x7;

// The expected state, kept as plain maps with no cached result per handle. Each supported pair
// needs a layer for every mask in kMasks, because the methods use what Find returns without a null
// check; the RandomRun constructor creates them all.
struct Model {
    using Params = std::map<uint32_t, double>;
    struct Layer {
        uint8_t priority;
        Params system;
        Params user;
    };
    // The real handle next to what it should reflect. The mask repeats the entry of its pair in
    // enabled, and the sources belong to this handle alone, so two handles of one pair can give
    // different final values.
    struct Handle {
        std::shared_ptr<IPresetHandle> real;
        OmSm pair;
        uint32_t mask = 0;
        std::map<uint32_t, double> sources;
    };

    std::map<OmSmSubtypeMask, Layer> layers;
    std::map<OmSm, uint32_t> enabled;
    std::map<OmSm, std::vector<CLinkLawEntry>> entries;  // of the base system presets
    std::vector<Handle> handles;
    std::set<uint32_t> oms, sms;

    // Lists the pairs a call addresses. MODE_ALL expands to the modes that have system presets,
    // and any other negative mode selects nothing. A mode such as 3 is still listed, and callers
    // drop the pair through Supported.
    std::vector<OmSm> Targets(int om, int sm) const {
        std::vector<OmSm> out;
        if ((om < 0 && om != MODE_ALL) || (sm < 0 && sm != MODE_ALL))
            return out;
        const auto u = [](int m) { return static_cast<uint32_t>(m); };
        for (uint32_t o : om == MODE_ALL ? oms : std::set<uint32_t>{u(om)}) {
            for (uint32_t s : sm == MODE_ALL ? sms : std::set<uint32_t>{u(sm)})
                out.push_back({o, s});
        }
        return out;
    }
    Layer* Find(const OmSm& p, uint32_t mask) {
        auto it = layers.find({p.m_nOutputMode, p.m_nSoundMode, mask});
        return it == layers.end() ? nullptr : &it->second;
    }
    bool Supported(const OmSm& p) { return Find(p, 0) != nullptr; }

    bool SetParameters(const Params& change, int om, int sm, uint32_t masks, bool add) {
        // A change holding an id that a user file cannot hold is refused whole.
        for (const auto& kv : change) {
            // Checked before anything is written, so a change with 0x12345 among valid ids alters
            // no layer at all.
            if (kv.first > 0xFFFF)
                return false;
        }
        bool any = false;
        for (const auto& pair : Targets(om, sm)) {
            if (!Supported(pair))
                continue;
            if (masks == 0) {
                for (const auto& kv : change)
                    Find(pair, 0)->user[kv.first] = kv.second;
                any = true;
            } else if (!add) {
                // Without add, each layer whose bit is in masks takes the whole change: 0x3 writes
                // to layers 0x1 and 0x2. With 0x8 no layer matches, nothing is written and the
                // result stays false.
                for (uint32_t m : kMasks) {
                    if ((m & masks) == 0)
                        continue;
                    for (const auto& kv : change)
                        Find(pair, m)->user[kv.first] = kv.second;
                    any = true;
                }
            } else {
                // With add, a selected layer takes only the ids its system preset holds, and the
                // base takes what no layer took. If masks is 0x6 and only layer 0x2 holds 100, a
                // change of 100 and 101 puts 100 there and 101 in the base.
                Params rest = change;
                for (uint32_t m : kMasks) {
                    if ((m & masks) == 0)
                        continue;
                    // Runs over the full change and not over rest, because an id held by two
                    // selected layers has to be written to both.
                    for (const auto& kv : change) {
                        if (Find(pair, m)->system.count(kv.first)) {
                            Find(pair, m)->user[kv.first] = kv.second;
                            rest.erase(kv.first);
                        }
                    }
                }
                for (const auto& kv : rest)
                    Find(pair, 0)->user[kv.first] = kv.second;
                // True even if no layer matched, since the whole change then went to the base.
                any = true;
            }
        }
        return any;
    }
    bool Clear(const std::vector<uint32_t>& ids, int om, int sm, uint32_t masks, bool add) {
        bool any = false;
        for (const auto& pair : Targets(om, sm)) {
            if (!Supported(pair))
                continue;
            for (uint32_t m : kMasks) {
                // The base is cleared if no mask is given or if add is set; a subtype layer is
                // cleared if its bit is selected. Reaching a layer counts as success even when it
                // held none of the ids.
                if ((m & masks) != 0 || (m == 0 && (masks == 0 || add))) {
                    for (uint32_t id : ids)
                        Find(pair, m)->user.erase(id);
                    any = true;
                }
            }
        }
        return any;
    }
    void SetTags(int om, int sm, uint32_t disable, uint32_t enable) {
        for (const auto& pair : Targets(om, sm)) {
            const uint32_t allowed = Supported(pair) ? kSupported : 0;
            // Disable acts before enable, so a bit in both ends up set: 0x3 with disable 0x1 and
            // enable 0x5 gives 0x7. Bits outside kSupported, such as 0x8, are dropped, and an
            // unsupported pair stays at 0.
            enabled[pair] = ((enabled[pair] & ~disable) | enable) & allowed;
            for (auto& h : handles) {
                if (h.pair == pair)
                    h.mask = enabled[pair];
            }
        }
    }
    // Tags go along with the user values, so every handle falls back to the base layer. Link-law
    // sources and entries remain, as they are not user preset data.
    void ClearUser() {
        for (auto& kv : layers)
            kv.second.user.clear();
        enabled.clear();
        for (auto& h : handles)
            h.mask = 0;
    }

    // The handle's merged parameters and the final ones, computed from scratch.
    void Compute(const Handle& h, Params& merged, Params& final) {
        std::vector<std::pair<uint32_t, Layer*>> order;
        for (uint32_t m : kMasks) {
            if (m == 0 || (h.mask & m) != 0)
                order.push_back({m, Find(h.pair, m)});
        }
        // Later layers overwrite earlier ones, so the highest priority wins and the higher mask
        // breaks a tie. The base has no special place: with priority 2 it overrides a subtype
        // layer of priority 0.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return std::tie(a.second->priority, a.first) < std::tie(b.second->priority, b.first);
        });
        merged.clear();
        // User values beat system values only within one layer. A system value in a layer of
        // higher priority still replaces a user value from a lower one.
        for (const auto& l : order) {
            for (const auto& kv : l.second->system)
                merged[kv.first] = kv.second;
            for (const auto& kv : l.second->user)
                merged[kv.first] = kv.second;
        }
        final = merged;
        // The count test comes first because indexing a missing id would insert it into merged,
        // which is later compared with the real handle.
        auto on = [&merged](uint32_t id) { return merged.count(id) && merged[id] != 0; };
        // The switches are read from merged, before any law has run, so a law that drives 2820 or
        // 2821 changes the final value but cannot turn the laws on or off.
        if (on(kLinkLawActiveParam) && !on(kLinkLawSimulationParam)) {
            for (const auto& kv : h.sources)
                final[kLinkLawSourceParamBase + kv.first] = kv.second;
            // Laws write after the source parameters and in entry order, so a law aimed at 2800
            // replaces the source value there, and of two laws with one target the later wins.
            for (const auto& e : entries[h.pair]) {
                auto src = h.sources.find(e.m_nMasterControlId);
                float v = 0;
                // Uses the real conversion, so this test checks when and in what order laws apply,
                // not the curve arithmetic.
                if (src != h.sources.end() && LinkLaws::Convert(e, src->second, v))
                    final[e.m_nTargetParamId] = v;
            }
        }
    }
};

// Reads every parameter whenever told, as the sound-mode helper does.
struct EagerReader : IPresetHandleListener {
    // Not owned; NewHandle sets it before registering the listener, so a callback never finds it
    // null.
    IPresetHandle* handle = nullptr;
    std::vector<uint32_t> ids;
    std::vector<double> values;
    void OnPresetHandleChanged(uint32_t, uint32_t) override {
        // Reading inside the callback makes the handle compute its values at the moment of the
        // notice. If that comes before a change is complete, a stale cached result shows up in the
        // next Compare.
        handle->GetAllParameters(ids, values);
    }
};

// Drives the real set and the model with the same calls. Every choice comes from one seeded
// generator, so adding, removing or reordering a draw changes what each seed replays.
class RandomRun {
  public:
    explicit RandomRun(uint32_t seed) : m_rng(seed) {
        PresetFactory factory;
        PresetMap system;
        CLinkLawEntrySerializer serializer;
        for (uint32_t om = 1; om <= 2; ++om) {
            for (uint32_t sm = 1; sm <= 2; ++sm) {
                m_model.oms.insert(om);
                m_model.sms.insert(sm);
                for (uint32_t mask : kMasks) {
                    // Only three priorities for four layers, so at least two layers of a pair tie
                    // and the order by mask is put to use.
                    const auto priority = static_cast<uint8_t>(Pick(3));
                    auto p = factory.Create(om, sm, mask, "p", "", 0, priority, false);
                    Model::Layer& layer = m_model.layers[{om, sm, mask}];
                    layer.priority = priority;
                    for (uint32_t id : Ids()) {
                        if (Pick(2) == 0) {
                            const double v = Value();
                            p->SetParameter(id, v);
                            layer.system[id] = v;
                        }
                    }
                    if (mask == 0) {
                        std::vector<CLinkLawEntry> entries;
                        for (uint32_t i = 0; i < 3; ++i) {
                            // The masters are 0, 1 and 0, so one source value drives two entries.
                            // Their source ids differ, which keeps them apart even if they draw
                            // the same target.
                            CLinkLawEntry e(i % 2);
                            e.m_nSourceControlId = i;
                            e.m_nTargetParamId = Ids()[Pick(Ids().size())];
                            e.m_vMasterValues = {0, 500, 1000};
                            e.m_vTargetValues = {static_cast<float>(Pick(10)), 5, -5};
                            entries.push_back(e);
                        }
                        serializer.Serialize(entries);
                        p->SetChunk(ZAAC_LINKLAWS, std::vector<uint8_t>(serializer.GetBuffer(),
                                                                        serializer.GetBuffer() +
                                                                            serializer.GetSize()));
                        // Taken back from the preset and not from the local list, so the model
                        // works with the entries as they were stored.
                        m_model.entries[{om, sm}] = p->GetLinkLawEntries();
                    }
                    system[{om, sm, mask}] = p;
                }
            }
        }
        m_set = std::make_shared<PresetSet>(system, PresetMap{}, nullptr, nullptr);
        for (int i = 0; i < 4; ++i)
            NewHandle();
    }

    // One step: a few operations, then every handle is compared. Returns
    // false (after reporting) on the first difference.
    bool Step(std::string& what) {
        std::ostringstream log;
        // Up to three operations run before a comparison, so changes pile up on handles that
        // nobody has read in between.
        const size_t ops = 1 + Pick(3);
        for (size_t i = 0; i < ops; ++i)
            Operate(log);
        what = log.str();
        return Compare();
    }

  private:
    static const std::vector<uint32_t>& Ids() {
        // Ordinary ids, the link-law switches, and one the files never hold.
        static const std::vector<uint32_t> ids = {100,  101,  102,  103,  104,    105,
                                                  106,  107,  108,  109,  110,    111,
                                                  2820, 2821, 2821, 2800, 0x12345};
        return ids;
    }
    // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap round to the largest size.
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
    // Yields -1 to 3 in halves, all exact in binary, so comparing results with == is sound.
    double Value() { return static_cast<double>(Pick(9)) * 0.5 - 1; }  // 0 is common
    uint32_t Id() { return Ids()[Pick(Ids().size())]; }
    int Mode() {
        const size_t r = Pick(8);
        // Of eight draws one is MODE_ALL, one is 3, which has no presets, and the other six split
        // evenly between modes 1 and 2.
        return r == 0 ? MODE_ALL : r == 1 ? 3 : static_cast<int>(1 + r % 2);
    }
    uint32_t Masks() {
        // 0 is listed twice to favour the base, and 0x8 is a bit that no layer has.
        static const uint32_t masks[] = {0, 0, 0x1, 0x2, 0x4, 0x3, 0x6, 0x8};
        return masks[Pick(8)];
    }

    void NewHandle() {
        const OmSm pair{static_cast<uint32_t>(1 + Pick(2)), static_cast<uint32_t>(1 + Pick(2))};
        Model::Handle h;
        h.real = m_set->RequestPresetHandle(pair.m_nOutputMode, pair.m_nSoundMode);
        h.pair = pair;
        // A handle made after tags were set has to start with them, not with an empty mask.
        h.mask = m_model.enabled.count(pair) ? m_model.enabled[pair] : 0;
        // About half the handles get a reader; the others are read only by Compare, so both early
        // and late evaluation are covered.
        if (Pick(2) == 0) {
            m_readers.push_back(std::make_unique<EagerReader>());
            m_readers.back()->handle = h.real.get();
            h.real->SetListener(m_readers.back().get());
        }
        m_model.handles.push_back(h);
    }

    void Operate(std::ostringstream& log) {
        // Drawn before the switch even for operations that do not use them all.
        const int om = Mode(), sm = Mode();
        const uint32_t masks = Masks();
        const bool add = Pick(2) == 0;
        switch (Pick(12)) {
            case 0:
            case 1:
            case 2: {
                const uint32_t id = Id();
                const double v = Value();
                log << "SetParameter(" << id << ", " << v << ", " << om << ", " << sm << ", "
                    << masks << ", " << add << ") ";
                EXPECT_EQ(m_model.SetParameters({{id, v}}, om, sm, masks, add),
                          m_set->SetParameter(id, v, om, sm, masks, add));
                break;
            }
            case 3:
            case 4: {
                std::vector<uint32_t> ids;
                std::vector<double> values;
                Model::Params change;
                for (size_t n = 1 + Pick(6); n > 0; --n) {
                    ids.push_back(Id());
                    values.push_back(Value());
                    change[ids.back()] = values.back();  // a repeated id: the later value
                }
                log << "SetParameterArray(" << ids.size() << " ids, " << om << ", " << sm << ", "
                    << masks << ", " << add << ") ";
                const bool expected = m_model.SetParameters(change, om, sm, masks, add);
                // The same expected result serves both overloads, since the map already holds the
                // later value of a repeated id, as the vector form must work out for itself.
                EXPECT_EQ(expected, Pick(2) == 0
                                        ? m_set->SetParameterArray(ids, values, om, sm, masks, add)
                                        : m_set->SetParameterArray(change, om, sm, masks, add));
                break;
            }
            case 5:
            case 6: {
                std::vector<uint32_t> ids;
                for (size_t n = 1 + Pick(3); n > 0; --n)
                    ids.push_back(Id());
                log << "ClearParameterArray(" << ids.size() << " ids, " << om << ", " << sm << ", "
                    << masks << ", " << add << ") ";
                // A single id goes through ClearParameter, so both entry points are held to the
                // same model. A repeated id does no harm, because erasing it again has no effect.
                EXPECT_EQ(m_model.Clear(ids, om, sm, masks, add),
                          ids.size() == 1 ? m_set->ClearParameter(ids[0], om, sm, masks, add)
                                          : m_set->ClearParameterArray(ids, om, sm, masks, add));
                break;
            }
            case 7: {
                // One time in three all bits are disabled, so the new tags replace the old ones
                // instead of adding to them.
                const uint32_t disable = Pick(3) == 0 ? 0xFFFFFFFF : Masks();
                const uint32_t enable = Masks();
                log << "SetSubtypeMasksEx(" << om << ", " << sm << ", " << disable << ", " << enable
                    << ") ";
                m_set->SetSubtypeMasksEx(om, sm, disable, enable);
                m_model.SetTags(om, sm, disable, enable);
                break;
            }
            case 8: {
                // Passes only once in four, so user values have time to build up between resets.
                if (Pick(4) != 0)
                    break;
                log << "ClearUserPresets() ";
                m_set->ClearUserPresets();
                m_model.ClearUser();
                break;
            }
            case 9: {
                auto& h = m_model.handles[Pick(m_model.handles.size())];
                const auto index = static_cast<uint32_t>(Pick(3));  // 2 drives no entry
                if (Pick(3) == 0) {
                    log << "ClearLinkLawSource(" << index << ") ";
                    h.real->ClearLinkLawSource(index);
                    h.sources.erase(index);
                } else {
                    // Reaches 109, which is x = 1090 and past the last curve point at 1000, so the
                    // clamped end is used as well.
                    const double v = static_cast<double>(Pick(110));
                    log << "SetLinkLawValue(" << index << ", " << v << ") ";
                    h.real->SetLinkLawValue(index, v);
                    h.sources[index] = v;
                }
                break;
            }
            case 10: {
                log << "SetChunk(5, " << om << ", " << sm << ", " << masks << ") ";
                m_set->SetChunk(5, {1, 2, 3}, om, sm, masks);  // changes no parameter
                break;
            }
            default: {
                // Drop a handle (and its reader) now and then, and take a new one.
                if (m_model.handles.size() > 2 && Pick(2) == 0) {
                    const size_t i = Pick(m_model.handles.size());
                    log << "drop handle " << i << " ";
                    // Only reached with more than two handles, so at least two always remain for
                    // the draws above. The reader stays in m_readers.
                    m_model.handles.erase(m_model.handles.begin() + static_cast<long>(i));
                } else {
                    log << "new handle ";
                    NewHandle();
                }
                break;
            }
        }
    }

    bool Compare() {
        for (size_t i = 0; i < m_model.handles.size(); ++i) {
            const auto& h = m_model.handles[i];
            Model::Params merged, final;
            m_model.Compute(h, merged, final);
            std::vector<uint32_t> ids;
            std::vector<double> values;
            h.real->GetAllParameters(ids, values);
            Model::Params all;
            // Collecting the pairs in a map would hide an id reported twice, which is why the
            // sizes are compared as well.
            for (size_t k = 0; k < ids.size(); ++k)
                all[ids[k]] = values[k];
            // Merged values leave out the link-law results and final ones include them, so a
            // failure in one but not the other tells which stage went wrong. Both ways of reading
            // the final values and the count have to agree.
            const bool same =
                h.mask == h.real->GetSubtypeMask() && merged == h.real->GetMergedParameters() &&
                final == h.real->GetParameters() && final == all && ids.size() == all.size() &&
                final.size() == h.real->GetParameterCount();
            EXPECT_TRUE(same) << "handle " << i << " (om " << h.pair.m_nOutputMode << " sm "
                              << h.pair.m_nSoundMode << " mask " << h.mask << ")";
            if (!same)
                return false;
        }
        return true;
    }

    // Members are destroyed in reverse order: this object's reference to the set goes first, then
    // the handles in the model, then the readers they may point to.
    std::mt19937 m_rng;
    std::vector<std::unique_ptr<EagerReader>> m_readers;  // outlive the handles they read
    Model m_model;
    std::shared_ptr<PresetSet> m_set;
};

TEST(PresetSetEquivalence, RandomOperationsMatchAFullRecompute) {
    zplatform::SetLogEcho(false);  // failing pairs log errors by design
    for (uint32_t seed : {1u, 2u, 3u}) {
        RandomRun run(seed);
        for (int step = 0; step < 800; ++step) {
            std::string what;
            const bool ok = run.Step(what);
            ASSERT_TRUE(ok) << "seed " << seed << " step " << step << ": " << what;
            // Step reports only differences in handle state. A wrong return value fails an EXPECT
            // inside Operate without changing ok, so this check stops the run there and names the
            // seed and step.
            if (::testing::Test::HasFailure())
                FAIL() << "seed " << seed << " step " << step << ": " << what;
        }
    }
    zplatform::SetLogEcho(true);
}

}  // namespace
}  // namespace OrvexFX
