/*
 * Checks how link laws turn a source value into parameter values, at four levels. First come the
 * curve conversion and the entry list by themselves, then the entries' byte format, then the chunk
 * a preset stores, and last a preset handle that merges the result over its layers. Entry builds
 * one law, Bytes turns laws into chunk bytes and LinkLawSet puts such a chunk into a small preset
 * set, so the later tests rest on the serializer checked before them. Log capture is process-wide,
 * so each test stops its capture before it judges the lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/LinkLaws.h"
#include "Cross/PresetSet/Preset.h"
#include "Log/OrvexLog.h"
#include "PresetFixtures.h"
#include "support/ScopedLogLevel.h"

namespace OrvexFX {
namespace {

using namespace testing_presets;

// Fields not set here, such as the conversion method and the two extras, keep what the constructor
// gives them. The lengths of x and y are not checked, so a test can build a broken curve on
// purpose.
CLinkLawEntry Entry(uint32_t master, uint32_t source, uint32_t target, std::vector<float> x,
                    std::vector<float> y) {
    CLinkLawEntry e(master);
    e.m_nSourceControlId = source;
    e.m_nTargetParamId = target;
    e.m_vMasterValues = std::move(x);
    e.m_vTargetValues = std::move(y);
    return e;
}

// The bytes are copied out because the serializer is local and ends with this call. The list must
// hold at least one entry: Serialize refuses an empty one.
std::vector<uint8_t> Bytes(const std::vector<CLinkLawEntry>& entries) {
    CLinkLawEntrySerializer s;
    EXPECT_TRUE(s.Serialize(entries));
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// The curve is looked up at x = source * 10 and is linear between points. Source 25 on the bent
// curve gives x = 250, halfway from -10 to 0, so -5; 75 gives x = 750, halfway from 0 to 6, so 3.
// Outside the curve the end target holds: source 2 on the ramp gives x = 20, past 10, so 100.
TEST(LinkLaws, CurveConversion) {
    const CLinkLawEntry ramp = Entry(0, 7, 300, {0, 10}, {0, 100});
    const CLinkLawEntry bent = Entry(0, 7, 300, {0, 500, 1000}, {-10, 0, 6});
    struct Case {
        const CLinkLawEntry* e;
        double source;
        float expected;
    } cases[] = {
        {&ramp, 0.5, 50}, {&ramp, 2, 100}, {&ramp, -1, 0}, {&ramp, 1.0, 100},
        {&bent, 25, -5},  {&bent, 50, 0},  {&bent, 75, 3}, {&bent, 100, 6},
    };
    for (const auto& c : cases) {
        // A value no curve here yields, so an output left unwritten fails the comparison.
        float out = -999;
        ASSERT_TRUE(LinkLaws::Convert(*c.e, c.source, out)) << c.source;
        EXPECT_FLOAT_EQ(c.expected, out) << c.source;
    }
    float out = 0;
    EXPECT_TRUE(LinkLaws::Convert(Entry(0, 7, 300, {5}, {42}), 99, out));
    EXPECT_EQ(42.0f, out);  // one point: its target whatever the source
    // A curve without points, point lists of unequal length and a NaN source are refused rather
    // than given some default.
    EXPECT_FALSE(LinkLaws::Convert(Entry(0, 7, 300, {}, {}), 1, out));
    EXPECT_FALSE(LinkLaws::Convert(Entry(0, 7, 300, {0, 1}, {0}), 1, out));
    EXPECT_FALSE(LinkLaws::Convert(ramp, std::nan(""), out));
}

TEST(LinkLaws, EntriesSourcesAndTargets) {
    LinkLaws laws;
    laws.AddEntry(Entry(0, 7, 300, {0, 10}, {0, 100}));
    laws.AddEntry(Entry(0, 7, 300, {0, 10}, {0, 50}));  // same identity: replaces
    laws.AddEntry(Entry(1, 8, 301, {0, 10}, {0, 10}));
    // Shares master 0 with the first law but has other source and target ids, so it is added
    // beside it: three entries, not two.
    CLinkLawEntry odd = Entry(0, 9, 302, {0, 10}, {0, 10});
    // The trailing space matters: the method is matched exactly, so this law yields no target. It
    // also explains the two spaces in the log text expected below.
    odd.m_strConversionMethod = "Linear ";
    laws.AddEntry(odd);
    EXPECT_EQ(3u, laws.GetEntries().size());
    // There is one source per master: master 0 has laws with sources 7 and 9, and the one added
    // last is reported.
    EXPECT_EQ((std::map<uint32_t, uint32_t>{{0, 9}, {1, 8}}), laws.GetMasterToSource());

    // A value is accepted only for a master that some entry uses; 5 is in none.
    EXPECT_FALSE(laws.SetSourceValue(5, 1));
    EXPECT_TRUE(laws.SetSourceValue(0, 1));
    zplatform::StartLogCapture();
    auto targets = laws.GetTargetValues();
    EXPECT_FALSE(laws.ClearSource(5));
    auto lines = zplatform::StopLogCapture();
    // Source 1 gives x = 10, the end of the curve. The target is 50 and not 100 because the second
    // entry took the place of the first.
    EXPECT_EQ((std::map<uint32_t, double>{{300, 50}}),
              targets);  // 301 has no source, 302 no method
    EXPECT_TRUE(LogContains(lines, "conversion method Linear  does not support"));
    EXPECT_TRUE(LogContains(lines, "5 not a source"));
    // The source value itself is also published, unscaled: master 0 appears as parameter 2800.
    EXPECT_EQ((std::map<uint32_t, double>{{2800, 1}}), laws.GetSourceParameters());

    // Adding a reset entry empties the list and is not kept in it.
    laws.AddEntry(CLinkLawEntry::ResetEntry());
    EXPECT_TRUE(laws.GetEntries().empty());
    EXPECT_TRUE(laws.GetTargetValues().empty());
}

// Link laws over shared entries read them as their own; a change to one
// copies them first, and leaves the others and the shared list as they were.
TEST(LinkLaws, SharedEntriesAreCopiedOnChange) {
    // Entries are const behind the shared pointer, so a change has to go to a copy of the list.
    auto shared = std::make_shared<const std::vector<CLinkLawEntry>>(
        std::vector<CLinkLawEntry>{Entry(0, 7, 300, {0, 10}, {0, 100})});
    LinkLaws a, b;
    a.SetEntries(shared);
    b.SetEntries(shared);
    a.SetSourceValue(0, 1);
    b.SetSourceValue(0, 1);
    EXPECT_EQ((std::map<uint32_t, double>{{300, 100}}), a.GetTargetValues());
    a.AddEntry(Entry(0, 7, 300, {0, 10}, {0, 50}));  // same identity: replaces
    a.AddEntry(Entry(1, 8, 301, {0, 10}, {0, 10}));
    EXPECT_EQ(2u, a.GetEntries().size());
    EXPECT_EQ((std::map<uint32_t, double>{{300, 50}}), a.GetTargetValues());
    // b was given the same list and must see neither the new curve nor the second entry of a.
    EXPECT_EQ(1u, b.GetEntries().size());
    EXPECT_EQ((std::map<uint32_t, double>{{300, 100}}), b.GetTargetValues());
    ASSERT_EQ(1u, shared->size());
    EXPECT_EQ(100.0f, shared->front().m_vTargetValues.back());
    b.ClearEntries();
    EXPECT_TRUE(b.GetEntries().empty());
    EXPECT_EQ(1u, shared->size());
}

TEST(LinkLawEntrySerializer, RoundTripAndRecordLayout) {
    CLinkLawEntry e = Entry(2, 7, 300, {0, 10}, {1, 2});
    e.m_nExtraA = 0xA;
    e.m_nExtraB = 0xB;
    const auto bytes = Bytes({e, CLinkLawEntry::ResetEntry()});
    // A record has 36 fixed bytes, 6 of method text and 8 per point (two floats). The first has
    // two points, 36 + 6 + 16 = 58; the reset entry has none, 42.
    ASSERT_EQ((36u + 6 + 16) + (36u + 6), bytes.size());
    uint32_t r = 0;
    // The record length comes first and counts the whole record, itself included.
    std::memcpy(&r, bytes.data(), 4);
    EXPECT_EQ(58u, r);
    CLinkLawEntrySerializer s;
    std::vector<CLinkLawEntry> back;
    ASSERT_TRUE(s.Deserialize(bytes.data(), bytes.size(), back));
    ASSERT_EQ(2u, back.size());
    // Reading fills in the record length, so the original is given the same 58 before the two are
    // compared.
    e.m_nRecordLength = 58;
    EXPECT_EQ(e, back[0]);
    EXPECT_TRUE(back[1].IsReset());
    EXPECT_FALSE(s.Serialize({}));
    EXPECT_FALSE(s.Deserialize(bytes.data(), 0, back));
}

// The serializer's call traces reach the support library only while the
// preset tag is at debug level: a preset load at the default levels prints
// none of them.
TEST(LinkLawEntrySerializer, CallTracesOnlyAtDebugLevel) {
    const auto bytes = Bytes({CLinkLawEntry::ResetEntry()});
    for (int32_t level : {int32_t{ORVEX_LEVEL_INFO}, int32_t{ORVEX_LEVEL_DEBUG}}) {
        // Made anew in each pass, so the threshold is back to its earlier value before the next
        // level is set.
        zelmtest::ScopedLogLevel scoped(ORVEX_LOG_Preset, level);
        CLinkLawEntrySerializer s;
        std::vector<CLinkLawEntry> back;
        zplatform::StartLogCapture();
        EXPECT_TRUE(s.Deserialize(bytes.data(), bytes.size(), back));
        const auto lines = zplatform::StopLogCapture();
        EXPECT_EQ(testing_presets::LogContains(lines, "CLinkLawEntrySerializer::Deserialize."),
                  level == int32_t{ORVEX_LEVEL_DEBUG})
            << level;
    }
}

TEST(LinkLawEntrySerializer, VersionZeroSkipsExtrasAndMalformedRecordsAreRefused) {
    // One point each, so both records take 36 + 6 + 8 = 50 bytes and the second starts at offset
    // 50.
    auto bytes = Bytes({Entry(0, 7, 300, {0}, {5}), Entry(1, 8, 301, {0}, {6})});
    uint32_t zero = 0;
    std::memcpy(&bytes[4], &zero, 4);  // first record: version 0, length unchanged
    CLinkLawEntrySerializer s;
    std::vector<CLinkLawEntry> back;
    ASSERT_TRUE(s.Deserialize(bytes.data(), bytes.size(), back));
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(0u, back[0].m_nVersion);
    EXPECT_EQ(0u, back[0].m_nExtraA);
    // The second record reads correctly only if the reader advances by the stated record length,
    // not by the fields it used from the version 0 record.
    EXPECT_EQ(301u, back[1].m_nTargetParamId);

    // Each case overwrites four bytes of the first record. The text length is at 20 and the text
    // at 24; after its six bytes the point count is at 30. The count 0x40000000 times four bytes
    // is 2^32, which is 0 in 32-bit arithmetic, so a size check must not wrap.
    struct Case {
        size_t offset;
        uint32_t value;
    } bad[] = {
        {0, 0},            // zero length would never advance
        {0, 1000},         // length past the end
        {20, 1000},        // text length past the record
        {30, 0x40000000},  // point count that no record can hold
    };
    for (const auto& c : bad) {
        // Every case starts from the good bytes, so only one field is wrong at a time.
        auto copy = bytes;
        std::memcpy(&copy[c.offset], &c.value, 4);
        back.clear();
        EXPECT_FALSE(s.Deserialize(copy.data(), copy.size(), back)) << c.offset;
        EXPECT_TRUE(back.empty());
    }
}

// A user preset puts the reset entry in front of whatever link laws it is given, even none, so
// that its laws replace those of lower layers. A system preset stores the chunk as given.
TEST(UserPreset, ChunkOneAlwaysStartsWithTheResetEntry) {
    PresetFactory factory;
    auto user = factory.Create(1, 2, 0, "u", "", 0, 0, true);
    user->SetChunk(ZAAC_LINKLAWS, {});
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(user->GetChunk(ZAAC_LINKLAWS, chunk));
    EXPECT_EQ(Bytes({CLinkLawEntry::ResetEntry()}), chunk);

    user->SetChunk(ZAAC_LINKLAWS, Bytes({Entry(0, 7, 300, {0}, {1})}));
    ASSERT_EQ(2u, user->GetLinkLawEntries().size());
    EXPECT_TRUE(user->GetLinkLawEntries()[0].IsReset());
    // The copy must still be a user preset, not only hold equal entries, or it would lose the rule
    // for this chunk.
    auto clone = user->Clone();
    EXPECT_EQ(user->GetLinkLawEntries(), clone->GetLinkLawEntries());
    EXPECT_NE(nullptr, dynamic_cast<UserPreset*>(clone.get()));

    auto system = factory.Create(1, 2, 0, "s", "", 0, 0, false);
    system->SetChunk(ZAAC_LINKLAWS, Bytes({Entry(0, 7, 300, {0}, {1})}));
    EXPECT_EQ(1u, system->GetLinkLawEntries().size());
    system->ClearChunk(ZAAC_LINKLAWS);
    EXPECT_TRUE(system->GetLinkLawEntries().empty());
}

// A pair whose base preset drives parameter 500 from source 0 when 2821 is set.
std::shared_ptr<PresetSet> LinkLawSet(ParameterMap switches) {
    // The base is completed before the set is built from the map. Parameter 500 is -1 when no law
    // applies, which differs from the -10 and 0 the curve gives in these tests.
    auto presets = MakePresets({{1, 2, 0, 0, switches}, {1, 2, 0x1, 1, {}}});
    auto base = std::const_pointer_cast<IPreset>(presets[{1, 2, 0}]);
    base->SetParameter(500, -1);
    base->SetChunk(ZAAC_LINKLAWS, Bytes({Entry(0, 7, 500, {0, 1000}, {-20, 0})}));
    return std::make_shared<PresetSet>(presets, PresetMap{}, nullptr, nullptr);
}

// Parameter 2821 switches link laws on, and 2820 keeps them from being applied even then. When
// they are not applied, parameter 500 keeps its stored -1 and the source parameter 2800 is absent
// too.
TEST(PresetHandle, LinkLawsApplyOnlyWhenActiveAndNotSimulated) {
    struct Case {
        ParameterMap switches;
        bool applied;
        const char* log;
    } cases[] = {
        {{}, false, "LinkLaws is inactive"},
        {{{2821, 1}}, true, "LinkLaws is active"},
        {{{2821, 1}, {2820, 1}}, false, "LinkLaws is simulation"},
    };
    for (const auto& c : cases) {
        auto set = LinkLawSet(c.switches);
        auto h = set->RequestPresetHandle(1, 2);
        std::vector<zplatform::LogLine> lines;
        double v = 0;
        {
            zelmtest::ScopedLogLevel verbose(ORVEX_LOG_Preset, 0);
            zplatform::StartLogCapture();
            h->SetLinkLawValue(0, 50);  // x = 500: halfway
            // The result is kept and asserted after the capture stops: a failed ASSERT returns at
            // once and would leave the capture running.
            const bool got = h->GetParameter(500, v);
            lines = zplatform::StopLogCapture();
            ASSERT_TRUE(got);
        }
        EXPECT_EQ(c.applied ? -10.0 : -1.0, v) << c.log;
        EXPECT_EQ(c.applied, h->HasParameter(2800)) << c.log;
        EXPECT_TRUE(LogContains(lines, c.log));
    }
}

TEST(PresetHandle, UserResetEntryReplacesLowerLinkLawsAndSourcesNotify) {
    auto set = LinkLawSet({{2821, 1}});
    auto h = set->RequestPresetHandle(1, 2);
    struct Listener : IPresetHandleListener {
        int calls = 0;
        void OnPresetHandleChanged(uint32_t, uint32_t) override { ++calls; }
    } listener;
    h->SetListener(&listener);
    // Source 100 gives x = 1000, the end of the curve, so parameter 500 becomes 0.
    h->SetLinkLawValue(0, 100);
    EXPECT_EQ(1, listener.calls);
    double v = 0;
    h->GetParameter(500, v);
    EXPECT_EQ(0.0, v);
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(h->GetChunk(ZAAC_LINKLAWS, chunk));
    EXPECT_FALSE(chunk.empty());

    // The empty chunk is stored as a lone reset entry, which drops the base preset's law when the
    // layers are merged. The handle then has no entries, and its chunk reads as present but empty.
    ASSERT_TRUE(set->SetChunk(ZAAC_LINKLAWS, {}, 1, 2, 0));  // user: reset only
    EXPECT_TRUE(h->GetLinkLawEntries().empty());
    h->GetParameter(500, v);
    EXPECT_EQ(-1.0, v);
    ASSERT_TRUE(h->GetChunk(ZAAC_LINKLAWS, chunk));
    EXPECT_TRUE(chunk.empty());
    // Counted from here because setting the chunk may itself have notified. Clearing the source
    // must add exactly one call, although no law uses it any more.
    const int before = listener.calls;
    EXPECT_TRUE(h->ClearLinkLawSource(0));
    EXPECT_EQ(before + 1, listener.calls);
    EXPECT_TRUE(h->GetLinkLawSources().empty());
}

// Maps -96..0 to 0..100 in steps of 0.1: -0.05 gives 99.948, which becomes 99.9. The comparison is
// exact, so the result must be the float nearest to 99.9. Input outside the range, or NaN, is
// refused and the output left alone.
TEST(VolumeMasterValueConverter, SinglePrecisionSteps) {
    VolumeMasterValueConverter conv;
    struct Case {
        float in;
        bool ok;
        float out;
    } cases[] = {
        {-96, true, 0},        {0, true, 100},   {-48, true, 50},
        {-0.05f, true, 99.9f}, {0.1f, false, 0}, {-96.5f, false, 0},
    };
    for (const auto& c : cases) {
        float out = -1;
        EXPECT_EQ(c.ok, conv.Convert(c.in, out)) << c.in;
        if (c.ok) {
            EXPECT_EQ(c.out, out) << c.in;
        } else {
            EXPECT_EQ(-1.0f, out) << c.in;
        }
    }
    float out = -1;
    EXPECT_FALSE(conv.Convert(std::nanf(""), out));
}

// What a take lends (a handle without link-law values of its own lends the
// list's arrays) is what a copying take and the final view give.
TEST(PresetHandle, ALentTakeGivesTheFinalParameters) {
    // Lending stops once the handle has a value of its own to merge. The last case shows that the
    // source parameter 2800 is enough for that, even when the law converts nothing; under
    // simulation it is not published, so the take is lent.
    struct Case {
        const char* name;
        ParameterMap switches;
        bool source;
        const char* method;
        bool lent;
    } cases[] = {
        {"inactive", {}, false, "Linear", true},
        {"active, no source", {{2821, 1}}, false, "Linear", true},
        {"active with a source", {{2821, 1}}, true, "Linear", false},
        {"simulation with a source", {{2821, 1}, {2820, 1}}, true, "Linear", true},
        {"an entry that does not convert", {{2821, 1}}, false, "Step", true},
        {"one that does not convert, with a source", {{2821, 1}}, true, "Step", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto set = LinkLawSet(c.switches);
        CLinkLawEntry entry = Entry(0, 7, 500, {0, 1000}, {-20, 0});
        entry.m_strConversionMethod = c.method;
        // Stored in the user preset, where the reset entry in front makes this law replace the
        // base's, so c.method alone decides the conversion.
        ASSERT_TRUE(set->SetChunk(ZAAC_LINKLAWS, Bytes({entry}), 1, 2, 0));
        auto h = set->RequestPresetHandle(1, 2);
        if (c.source)
            h->SetLinkLawValue(0, 50);
        std::vector<uint32_t> ids;
        std::vector<double> values;
        bool all = false;
        IPresetHandle::TakenParameters taken;
        ASSERT_TRUE(h->TakeParametersLent(ids, values, all, taken));
        EXPECT_TRUE(all);
        // A lent take points at arrays other than the caller's; a copying one fills ids and points
        // there. Readers must therefore go through taken, as the loop below does.
        EXPECT_EQ(c.lent, taken.ids != ids.data());
        ParameterMap got;
        for (size_t i = 0; i < taken.count; ++i)
            got[taken.ids[i]] = taken.values[i];
        EXPECT_EQ(h->GetParameters(), got);
        // Looking at 2820 alone is enough because every case with a source also sets 2821. A new
        // case with a source but without 2821 would need that checked here.
        const bool applied = c.source && !c.switches.count(2820);
        EXPECT_EQ(applied && std::string(c.method) == "Linear" ? -10.0 : -1.0, got[500]);
        EXPECT_EQ(applied, got.count(2800) == 1);
    }
}

}  // namespace
}  // namespace OrvexFX
