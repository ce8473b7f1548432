#include <gtest/gtest.h>

#include <functional>

#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/Preset.h"
#include "Cross/PresetSet/PresetSet.h"
#include "Log/OrvexLog.h"
#include "PresetFixtures.h"
#include "support/ScopedLogLevel.h"

namespace OrvexFX {
namespace {

using namespace testing_presets;

// Only counts, so it can't tell which pair changed; a test that needs this gives each handle its
// own listener. The handle is given a plain pointer, so the listener has to stay alive while
// changes are still made.
struct CountingListener : IPresetHandleListener {
    int calls = 0;
    void OnPresetHandleChanged(uint32_t, uint32_t) override { ++calls; }
};

// A missing parameter fails the expectation but doesn't end the test, which then goes on with -1,
// a value none of the callers expects.
double Value(IPresetHandle& h, uint32_t id) {
    double v = -1;
    EXPECT_TRUE(h.GetParameter(id, v)) << "parameter " << id;
    return v;
}

// All rows follow (current without disable, plus enable) limited to allowed. Removing comes before
// adding, which is why a bit named in both stays set: 0x1 without 0x1 is 0, plus 0x1 is 0x1. The
// limit is applied to the enable bits too, so 0x8 vanishes against an allowed 0x3.
TEST(FinalEnabledMask, Rule) {
    struct Case {
        uint32_t allowed, current, disable, enable, expected;
    } cases[] = {
        {0x7, 0x1, 0x0, 0x2, 0x3},         // enable adds
        {0x7, 0x3, 0x1, 0x0, 0x2},         // disable removes
        {0x7, 0x3, 0xFFFFFFFF, 0x4, 0x4},  // disable all, enable: exactly that
        {0x3, 0x1, 0x0, 0x8, 0x1},         // unsupported bit ignored
        {0x3, 0x1, 0x1, 0x1, 0x1},         // enable wins over disable
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected,
                  GetFinalEnabledSubtypeMasks(c.allowed, c.current, c.disable, c.enable));
    }
}

// The user map passed in is empty, yet six user presets appear, one for each system preset. The
// supported mask is the union of the sub presets of the pair, 0x1 | 0x2 | 0x4 = 0x7.
TEST(PresetSet, InitBuildsTwinsMasksAndModes) {
    auto set = MakeStandardSet();
    EXPECT_TRUE(set->IsPresetsLoaded());
    EXPECT_EQ(6u, set->GetUserPresets().size());
    EXPECT_EQ(0x7u, set->GetSupportedSubtypeMasks(1, 2));
    EXPECT_EQ((std::set<uint32_t>{1, 2}), set->GetSupportedOutputModes());
    EXPECT_EQ((std::set<uint32_t>{2, 3}), set->GetSupportedSoundModes());
    EXPECT_TRUE(set->IsDefaultSoundMode(1, 2));
    EXPECT_FALSE(set->IsDefaultSoundMode(1, 3));
    auto user = set->GetUserPreset(1, 2, 0x1);
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->IsEmpty());
    EXPECT_NE(nullptr, dynamic_cast<UserPreset*>(user.get()));
    // The empty user preset has taken priority 1 from its system preset 0x1. It needs the same
    // priority to be layered directly above that preset.
    EXPECT_EQ(1, user->GetPriority());

    // Without system presets the set counts as not loaded and gives out no handle, so callers have
    // to check for null.
    PresetSet empty({}, {}, nullptr, nullptr);
    EXPECT_FALSE(empty.IsPresetsLoaded());
    EXPECT_EQ(nullptr, empty.RequestPresetHandle(1, 2));
}

// Enabled layers are applied in ascending priority, then ascending mask, and each system layer is
// followed by its user preset. With all masks on, the order for (1, 2) is base, 0x4, 0x1, 0x2.
TEST(PresetHandle, LayersByPriorityThenMaskWithUserOverrides) {
    auto set = MakeStandardSet();
    auto h = set->RequestPresetHandle(1, 2);
    ASSERT_TRUE(h);
    EXPECT_EQ(1.0, Value(*h, 10));
    EXPECT_FALSE(h->HasParameter(12));

    // Equal priority: the larger mask (0x2) overrides 0x1.
    h->SetSubtypeMask(0x3);
    // Parameter 10 goes 1, 2, 3 through base, 0x1 and 0x2. Parameter 12 is set by 0x1 alone, so
    // the 2 from the lower layer still shows.
    EXPECT_EQ(3.0, Value(*h, 10));
    EXPECT_EQ(2.0, Value(*h, 12));
    // 0x4 has priority 0 but a larger mask than the base: it overrides the base.
    h->SetSubtypeMask(0x4);
    EXPECT_EQ(4.0, Value(*h, 11));

    // A user value overrides its own system layer; a later system layer wins over it.
    ASSERT_TRUE(set->SetParameter(10, 100, 1, 2, 0, false));
    // Traced for parameter 10: with mask 0 the layers give 1, then the user's 100. With 0x1
    // enabled the system value 2 comes after the 100 and hides it, until the user preset of 0x1
    // adds 200 as the last layer.
    h->SetSubtypeMask(0);
    EXPECT_EQ(100.0, Value(*h, 10));
    h->SetSubtypeMask(0x1);
    EXPECT_EQ(2.0, Value(*h, 10));
    ASSERT_TRUE(set->SetParameter(10, 200, 1, 2, 0x1, false));
    EXPECT_EQ(200.0, Value(*h, 10));
}

TEST(PresetHandle, MaskChangesNotifyOnlyWhenTheyChangeSomething) {
    auto set = MakeStandardSet();
    auto h = set->RequestPresetHandle(1, 2);
    CountingListener listener;
    h->SetListener(&listener);
    // Set before the capture starts, so that the message about the unsupported tag is let through
    // when the handle logs it.
    zelmtest::ScopedLogLevel verbose(ORVEX_LOG_Preset, 0);
    zplatform::StartLogCapture();
    // The arguments are disable, then enable. 0x8 & 0x7 leaves nothing, so the mask stays 0 and
    // the listener isn't called; the refusal shows only in the log.
    h->SetSubtypeMasks(0, 0x8);  // shares no bit with the supported 0x7
    auto lines = zplatform::StopLogCapture();
    EXPECT_EQ(0u, h->GetSubtypeMask());
    EXPECT_EQ(0, listener.calls);
    EXPECT_TRUE(LogContains(lines, "trying to set not-supported tag"));
    h->SetSubtypeMasks(0, 0x2);
    EXPECT_EQ(1, listener.calls);
    h->NotifyChanged(0x1);  // not enabled: ignored
    EXPECT_EQ(1, listener.calls);
    // The enabled bit 0x2 brings the count to 2. Mask 0 stands for the base preset, which takes
    // part whatever is enabled, and brings it to 3.
    h->NotifyChanged(0x2);
    h->NotifyChanged(0);
    EXPECT_EQ(3, listener.calls);
}

TEST(PresetHandle, ReadsAndChunkIndex) {
    auto set = MakeStandardSet();
    auto h = set->RequestPresetHandle(1, 2);
    std::vector<double> values;
    // The last argument asks for all ids to be present. For an empty list this holds trivially,
    // while without it at least one id has to be found, which an empty list can't satisfy.
    EXPECT_TRUE(h->GetParameterArray({}, values, true));
    EXPECT_FALSE(h->GetParameterArray({}, values, false));
    EXPECT_FALSE(h->GetParameterArray({10, 99}, values, true));
    EXPECT_TRUE(h->GetParameterArray({10, 99}, values, false));
    // One value is returned for each requested id, so positions match the request even though 99
    // was not found.
    ASSERT_EQ(2u, values.size());
    EXPECT_EQ(1.0, values[0]);
    // Starts with one byte, so that the final check shows the buffer was emptied and not just left
    // alone. The link law chunk is reported as present, with no bytes, although none of the
    // standard presets holds a chunk; any other absent id fails.
    std::vector<uint8_t> bytes{1};
    EXPECT_FALSE(h->GetChunk(2, bytes));
    EXPECT_TRUE(h->GetChunk(ZAAC_LINKLAWS, bytes));
    EXPECT_TRUE(bytes.empty());
}

// A tuner polls the pair in use before every block: an id that pair lacks is
// reported once while the pair is in use, again when a new handle (the next
// change to that pair) reads it.
TEST(PresetHandle, MissingParameterIsLoggedOncePerHandle) {
    auto set = MakeStandardSet();
    zelmtest::ScopedLogLevel verbose(ORVEX_LOG_Preset, 0);
    auto count = [](const std::vector<zplatform::LogLine>& lines, const std::string& text) {
        size_t n = 0;
        for (const auto& l : lines)
            n += l.text.find(text) != std::string::npos;
        return n;
    };
    std::vector<double> values;
    zplatform::StartLogCapture();
    auto h = set->RequestPresetHandle(1, 2);
    for (int read = 0; read < 5; ++read)
        EXPECT_TRUE(h->GetParameterArray({10, 99, 98}, values, false));
    auto again = set->RequestPresetHandle(1, 2);
    EXPECT_FALSE(again->GetParameterArray({99}, values, false));  // none found
    auto lines = zplatform::StopLogCapture();
    EXPECT_EQ(2u, count(lines, "Could not find parameter 99"));
    EXPECT_EQ(1u, count(lines, "Could not find parameter 98"));
    EXPECT_EQ(0u, count(lines, "Could not find parameter 10"));
}

TEST(PresetSet, TargetsWithModeAllAndNegativeModes) {
    auto set = MakeStandardSet();
    using S = std::set<OmSm>;
    // With both modes open, just the pairs that have presets are returned. With one mode fixed, it
    // is combined with all supported values of the other, which is how (2, 3) arises without a
    // preset behind it.
    EXPECT_EQ((S{{1, 2}, {1, 3}, {2, 2}}), set->Targets(MODE_ALL, MODE_ALL));
    EXPECT_EQ((S{{1, 3}, {2, 3}}), set->Targets(MODE_ALL, 3));  // (2, 3) is generated, unsupported
    EXPECT_EQ((S{{2, 2}, {2, 3}}), set->Targets(2, MODE_ALL));
    // A negative mode other than MODE_ALL gives no target at all, on either side.
    EXPECT_EQ(S{}, set->Targets(-1, 2));
    EXPECT_EQ(S{}, set->Targets(MODE_ALL, -2));
    // Two explicit modes are passed through unchecked, here for a pair without presets. A caller
    // still has to find out whether a target has presets.
    EXPECT_EQ((S{{7, 7}}), set->Targets(7, 7));
}

TEST(PresetSet, SetParameterWithModeAllReachesEveryOutputModeAndNotifies) {
    auto set = MakeStandardSet();
    auto h12 = set->RequestPresetHandle(1, 2);
    auto h22 = set->RequestPresetHandle(2, 2);
    CountingListener l12, l22;
    h12->SetListener(&l12);
    h22->SetListener(&l22);
    // Expands to (1, 2) and (2, 2). Each handle is told once, for its own pair, and (1, 3) keeps
    // its user preset unchanged because its sound mode differs.
    ASSERT_TRUE(set->SetParameter(50, 7, MODE_ALL, 2, 0, false));
    EXPECT_EQ(1, l12.calls);
    EXPECT_EQ(1, l22.calls);
    EXPECT_EQ(7.0, Value(*h12, 50));
    EXPECT_EQ(7.0, Value(*h22, 50));
    EXPECT_FALSE(set->GetUserPreset(1, 3, 0)->HasParameter(50));
    // These two fail for different reasons: -1 expands to no target, while (9, 9) is a target for
    // which no preset exists.
    EXPECT_FALSE(set->SetParameter(50, 7, -1, 2, 0, false));
    EXPECT_FALSE(set->SetParameter(50, 7, 9, 9, 0, false));
}

// The last argument allows a parameter to fall back to the base preset. When it is false, a mask
// that selects no sub preset makes the whole call fail.
TEST(PresetSet, SubPresetParametersAndTheAddToBaseRule) {
    auto set = MakeStandardSet();
    // Mask 0x8 matches no sub preset: fails without add, goes to the base with add.
    EXPECT_FALSE(set->SetParameter(60, 1, 1, 2, 0x8, false));
    EXPECT_TRUE(set->SetParameter(60, 1, 1, 2, 0x8, true));
    EXPECT_TRUE(set->GetUserPreset(1, 2, 0)->HasParameter(60));

    // With add: 12 exists in system 0x1 -> user 0x1; 61 exists nowhere -> base.
    ASSERT_TRUE(set->SetParameterArray(std::vector<uint32_t>{12, 61}, {8, 9}, 1, 2, 0x1, true));
    // System preset 0x1 holds 10 and 12, so 12 stays with the sub preset. The choice is made for
    // each id separately, and one call can write to two presets.
    EXPECT_TRUE(set->GetUserPreset(1, 2, 0x1)->HasParameter(12));
    EXPECT_FALSE(set->GetUserPreset(1, 2, 0x1)->HasParameter(61));
    EXPECT_TRUE(set->GetUserPreset(1, 2, 0)->HasParameter(61));

    // Without add: the whole map goes to every matching sub preset.
    ASSERT_TRUE(set->SetParameter(62, 1, 1, 2, 0x3, false));
    // A mask selects each sub preset that shares a bit with it, so 0x3 reaches both 0x1 and 0x2.
    // The base has mask 0 and isn't selected along with them.
    EXPECT_TRUE(set->GetUserPreset(1, 2, 0x1)->HasParameter(62));
    EXPECT_TRUE(set->GetUserPreset(1, 2, 0x2)->HasParameter(62));
    EXPECT_FALSE(set->GetUserPreset(1, 2, 0)->HasParameter(62));

    // A repeated id keeps the later value.
    ASSERT_TRUE(set->SetParameterArray(std::vector<uint32_t>{63, 63}, {1, 2}, 1, 2, 0, false));
    double v = 0;
    set->GetUserPreset(1, 2, 0)->GetParameter(63, v);
    EXPECT_EQ(2.0, v);
}

// Mask 0 clears the base alone, a nonzero mask clears the matching sub presets, and the add flag
// extends such a clear to the base.
TEST(PresetSet, ClearingRules) {
    struct Case {
        uint32_t masks;
        bool add;
        bool base, sub1, sub2;  // still present afterwards
    } cases[] = {
        {0, false, false, true, true},
        {0x2, false, true, true, false},
        {0x2, true, false, true, false},
    };
    // A fresh set for each row, since clearing changes the presets that the next row would start
    // from.
    for (const auto& c : cases) {
        auto set = MakeStandardSet();
        // Writes to the user presets directly, not through the set, so that all three hold the
        // parameter whatever the targeting rules do.
        for (uint32_t m : {0u, 1u, 2u})
            set->GetUserPreset(1, 2, m)->SetParameter(70, 1);
        EXPECT_TRUE(set->ClearParameter(70, 1, 2, c.masks, c.add));
        EXPECT_EQ(c.base, set->GetUserPreset(1, 2, 0)->HasParameter(70)) << c.masks << c.add;
        EXPECT_EQ(c.sub1, set->GetUserPreset(1, 2, 1)->HasParameter(70)) << c.masks << c.add;
        EXPECT_EQ(c.sub2, set->GetUserPreset(1, 2, 2)->HasParameter(70)) << c.masks << c.add;
    }
    auto set = MakeStandardSet();
    EXPECT_FALSE(set->ClearParameter(70, 1, 3, 0x1, false));  // no matching preset
}

TEST(PresetSet, SetChunkTargetsAndErrors) {
    auto set = MakeStandardSet();
    const std::vector<uint8_t> bytes{1, 2, 3};
    // Mask 0 means the base only, so the user preset of 0x1 must still lack the chunk.
    EXPECT_TRUE(set->SetChunk(5, bytes, 1, 2, 0));
    std::vector<uint8_t> got;
    EXPECT_TRUE(set->GetUserPreset(1, 2, 0)->GetChunk(5, got));
    EXPECT_FALSE(set->GetUserPreset(1, 2, 1)->GetChunk(5, got));
    zplatform::StartLogCapture();
    // One refused call leaves two messages: one names the unknown pair, the other says that no
    // target was left for the masks.
    EXPECT_FALSE(set->SetChunk(5, bytes, 9, 9, 0));
    auto lines = zplatform::StopLogCapture();
    EXPECT_TRUE(LogContains(lines, "invalid outputMode 9 soundMode 9"));
    EXPECT_TRUE(LogContains(lines, "no valid om 9 sm 9 subtypeMasks 0x0"));
}

// A chunk that the user file cannot hold (a 16-bit length; chunk 1 grows by
// the reset entry when stored) is refused when set, not lost at save time.
TEST(PresetSet, ChunksAUserFileCannotHoldAreRefused) {
    // Each point adds 8 bytes to the serialized chunk: 8186 points make 65488 bytes, plus 42 for
    // the rest, gives 65530.
    auto curve = [](size_t points) {
        CLinkLawEntry e(0);
        e.m_vMasterValues.assign(points, 1);
        e.m_vTargetValues.assign(points, 2);
        return e;
    };
    // The bytes are copied out because the buffer belongs to the local serializer, which is gone
    // when the lambda returns.
    auto bytes = [](const std::vector<CLinkLawEntry>& entries) {
        CLinkLawEntrySerializer s;
        s.Serialize(entries);
        return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
    };
    const CLinkLawEntry reset = CLinkLawEntry::ResetEntry();
    // The limit is the largest 16-bit value, 65535. The first two rows sit on it and one above it,
    // and the third has an id too wide for 16 bits. The last two show that the stored size counts:
    // 65530 bytes would grow by 42 and no longer fit, while 65532 bytes that already begin with
    // the reset entry don't grow.
    struct Case {
        uint32_t id;
        std::vector<uint8_t> chunk;
        bool accepted;
    } cases[] = {
        {5, std::vector<uint8_t>(0xFFFF, 1), true},
        {5, std::vector<uint8_t>(0x10000, 1), false},
        {0x10000, {1}, false},
        {ZAAC_LINKLAWS, bytes({curve(8186)}), false},  // 65530 bytes, 65572 with the reset entry
        {ZAAC_LINKLAWS, bytes({reset, curve(8181)}), true},  // 65532 bytes, kept as they are
    };
    for (const auto& c : cases) {
        auto set = MakeStandardSet();
        auto h = set->RequestPresetHandle(1, 2);
        CountingListener listener;
        h->SetListener(&listener);
        zplatform::StartLogCapture();
        EXPECT_EQ(c.accepted, set->SetChunk(c.id, c.chunk, 1, 2, 0)) << c.chunk.size();
        auto lines = zplatform::StopLogCapture();
        std::vector<uint8_t> stored;
        // A refused chunk must leave no trace: nothing stored, no listener called, and one
        // explanation in the log.
        EXPECT_EQ(c.accepted, set->GetUserPreset(1, 2, 0)->GetChunk(c.id, stored));
        EXPECT_EQ(c.accepted ? 1 : 0, listener.calls);
        EXPECT_EQ(!c.accepted, LogContains(lines, "does not fit a user preset file"));
        if (c.accepted) {
            EXPECT_EQ(c.chunk, stored);
        }
    }
}

TEST(PresetSet, SubtypeMasksPerPairReachHandles) {
    auto set = MakeStandardSet();
    auto h = set->RequestPresetHandle(1, 2);
    // Changes the enabled mask of the pair, and the handle requested earlier follows it without
    // being requested again.
    ASSERT_TRUE(set->SetSubtypeMasksEx(1, 2, 0, 0x2));
    EXPECT_EQ(0x2u, set->GetEnabledSubtypeMasks(1, 2));
    EXPECT_EQ(0x2u, h->GetSubtypeMask());
    EXPECT_TRUE(set->SetSubtypeMasksEx(1, 2, 0, 0x10));  // unsupported: unchanged
    EXPECT_EQ(0x2u, set->GetEnabledSubtypeMasks(1, 2));
    EXPECT_FALSE(set->SetSubtypeMasksEx(-1, 2, 0, 1));
    // A new handle starts with the pair's enabled mask.
    EXPECT_EQ(0x2u, set->RequestPresetHandle(1, 2)->GetSubtypeMask());
    // Replaces the enabled bits instead of adding to them, so the handle goes from 0x2 to 0x1.
    // Pair (1, 3) has no sub presets, hence no supported bits, and stays at 0.
    EXPECT_TRUE(set->SetSubtypeMasks(MODE_ALL, MODE_ALL, 0x1));
    EXPECT_EQ(0x1u, h->GetSubtypeMask());
    EXPECT_EQ(0u, set->GetEnabledSubtypeMasks(1, 3));
}

TEST(PresetSet, DefaultParameterReadsIgnoreUserChanges) {
    auto set = MakeStandardSet();
    // A user value of 99 and an enabled 0x1 are put in place first. No row may return the 99, and
    // the enabled mask counts only in the row that asks for it.
    set->SetParameter(10, 99, 1, 2, 0, false);
    set->SetSubtypeMasks(1, 2, 0x1);
    // A v10 of -1 means that the value isn't compared. In the fourth row the call fails because 99
    // is missing, yet the value found for 10 is still delivered, so a caller can't take false to
    // mean an empty result.
    struct Case {
        std::vector<uint32_t> ids;
        uint32_t mask;
        bool useEnabled, requireAll, ok;
        double v10;
    } cases[] = {
        {{10}, 0, false, true, true, 1},    // base only
        {{10}, 0, true, true, true, 2},     // enabled 0x1 (priority 1) wins
        {{10}, 0x2, false, true, true, 3},  // the sub preset alone
        {{10, 99}, 0, false, true, false, 1}, {{10, 99}, 0, false, false, true, 1},
        {{99}, 0, false, false, false, -1},   {{}, 0, false, false, false, -1},
    };
    for (const auto& c : cases) {
        ParameterMap out;
        EXPECT_EQ(c.ok, set->GetDefaultParametersArray(c.ids, out, 1, 2, c.mask, c.useEnabled,
                                                       c.requireAll));
        // The check comes before out[10], which would insert a zero for an id that was not found.
        if (c.v10 >= 0) {
            EXPECT_EQ(c.v10, out[10]);
        }
    }
    ParameterMap out;
    EXPECT_FALSE(set->GetDefaultParametersArray({10}, out, 5, 5, 0, false, false));
}

TEST(PresetSet, HandlesAreDistinctNotifiedAndForgottenWhenReleased) {
    auto set = MakeStandardSet();
    auto a = set->RequestPresetHandle(1, 2);
    auto b = set->RequestPresetHandle(1, 2);
    EXPECT_NE(a, b);
    CountingListener la, lb;
    a->SetListener(&la);
    b->SetListener(&lb);
    // The set must not own the handles it gives out: once the caller lets go, the handle is
    // destroyed and later changes pass it by. The weak pointer observes this without keeping the
    // handle alive itself.
    std::weak_ptr<IPresetHandle> weak = b;
    b.reset();
    EXPECT_TRUE(weak.expired());
    set->SetParameter(10, 5, 1, 2, 0, false);
    EXPECT_EQ(1, la.calls);
    EXPECT_EQ(0, lb.calls);
    EXPECT_EQ(5.0, Value(*a, 10));
}

// A handle its caller is done with may become the new handle of another
// pair: then it is one in every way, and gone for the pair it served.
TEST(PresetSet, ARenewedHandleIsANewHandleOfItsPair) {
    auto set = MakeStandardSet();
    set->SetSubtypeMasks(1, 3, 0);
    std::shared_ptr<IPresetHandle> spent = set->RequestPresetHandle(1, 2);
    spent->SetSubtypeMask(0x1);
    spent->SetLinkLawValue(0, 50);
    CountingListener before;
    spent->SetListener(&before);
    const IPresetHandle* storage = spent.get();

    // A pair without presets takes nothing.
    EXPECT_EQ(nullptr, set->RenewPresetHandle(9, 9, spent));
    ASSERT_TRUE(spent);

    std::shared_ptr<IPresetHandle> renewed = set->RenewPresetHandle(1, 3, spent);
    ASSERT_TRUE(renewed);
    EXPECT_FALSE(spent);
    EXPECT_EQ(storage, renewed.get());  // the same block, made anew
    EXPECT_EQ(1u, renewed->GetOutputMode());
    EXPECT_EQ(3u, renewed->GetSoundMode());
    EXPECT_EQ(0u, renewed->GetSubtypeMask());
    EXPECT_TRUE(renewed->GetLinkLawSources().empty());
    EXPECT_EQ(5.0, Value(*renewed, 10));
    EXPECT_EQ(0, before.calls);

    // Told of its new pair once, of the old one no more.
    CountingListener after;
    renewed->SetListener(&after);
    set->SetParameter(10, 7, 1, 2, 0, false);
    EXPECT_EQ(0, after.calls);
    set->SetParameter(10, 8, 1, 3, 0, false);
    EXPECT_EQ(1, after.calls);
    EXPECT_EQ(8.0, Value(*renewed, 10));
    EXPECT_EQ(0, before.calls);

    // A handle someone else still holds is not renewed: the new one is another.
    std::shared_ptr<IPresetHandle> shared = set->RequestPresetHandle(1, 2);
    std::shared_ptr<IPresetHandle> holder = shared;
    std::shared_ptr<IPresetHandle> other = set->RenewPresetHandle(2, 2, shared);
    ASSERT_TRUE(other);
    EXPECT_FALSE(shared);
    EXPECT_NE(holder, other);
    EXPECT_EQ(1u, holder->GetOutputMode());
    CountingListener held;
    holder->SetListener(&held);
    set->SetParameter(10, 9, 1, 2, 0, false);
    EXPECT_EQ(1, held.calls);
    EXPECT_EQ(9.0, Value(*holder, 10));
    EXPECT_EQ(6.0, Value(*other, 10));
}

// A listener that takes what its handle has not given yet, as the
// sound-mode helper does before it pushes to the engine.
struct TakingListener : IPresetHandleListener {
    std::shared_ptr<IPresetHandle> handle;
    std::vector<ParameterMap> taken;  // every parameter is marked by id 0 = 1
    void OnPresetHandleChanged(uint32_t, uint32_t) override { Take(); }
    void Take() {
        std::vector<uint32_t> ids;
        std::vector<double> values;
        bool all = false;
        ASSERT_TRUE(handle->TakeParameters(ids, values, all));
        ParameterMap m;
        if (all)
            m[0] = 1;
        for (size_t i = 0; i < ids.size(); ++i)
            m[ids[i]] = values[i];
        taken.push_back(m);
    }
};

TEST(PresetSet, HandlesOfAPairShareTheMergeAndEachTakesWhatChanged) {
    auto set = MakeStandardSet();
    TakingListener la, lb;
    la.handle = set->RequestPresetHandle(1, 2);
    lb.handle = set->RequestPresetHandle(1, 2);
    la.handle->SetListener(&la);
    lb.handle->SetListener(&lb);
    la.Take();
    lb.Take();
    const ParameterMap all{{0, 1}, {10, 1}, {11, 1}};
    EXPECT_EQ(la.taken.back(), all);
    EXPECT_EQ(lb.taken.back(), all);

    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<ParameterMap> taken;  // by each listener
    } steps[] = {
        {"a base value", [&] { set->SetParameter(10, 5, 1, 2, 0, false); }, {{{10, 5}}}},
        {"two values, one new",
         [&] {
             set->SetParameterArray({11, 14}, {7, 8}, 1, 2, 0, false);
         },
         {{{0, 1}, {10, 5}, {11, 7}, {14, 8}}}},
        {"a tag the pair does not merge", [&] { set->SetParameter(10, 9, 1, 2, 0x1, false); }, {}},
        {"another pair", [&] { set->SetParameter(10, 9, 2, 2, 0, false); }, {}},
        {"the tag switched on",
         [&] { set->SetSubtypeMasks(1, 2, 0x1); },
         {{{0, 1}, {10, 9}, {11, 7}, {12, 2}, {14, 8}}}},
        {"a cleared value falls back to the layer below",
         [&] { set->ClearParameter(10, 1, 2, 0x1, false); },
         {{{10, 2}}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        la.taken.clear();
        lb.taken.clear();
        s.act();
        EXPECT_EQ(la.taken, s.taken);
        EXPECT_EQ(lb.taken, s.taken);
    }

    // Handles of one pair on different masks read each their own merge.
    la.handle->SetListener(nullptr);
    lb.handle->SetListener(nullptr);
    la.handle->SetSubtypeMask(0);
    EXPECT_EQ(5.0, Value(*la.handle, 10));
    EXPECT_EQ(2.0, Value(*lb.handle, 10));
    EXPECT_EQ(5.0, Value(*la.handle, 10));

    // Once every handle of the pair is gone, a change still reaches the
    // next one.
    la.handle.reset();
    lb.handle.reset();
    set->SetParameter(10, 4, 1, 2, 0x1, false);
    auto c = set->RequestPresetHandle(1, 2);
    EXPECT_EQ(4.0, Value(*c, 10));
    // And a handle made while another lives sees the changes made before.
    set->SetParameter(13, 6, 1, 2, 0, false);
    auto d = set->RequestPresetHandle(1, 2);
    EXPECT_EQ(6.0, Value(*d, 13));
    EXPECT_EQ(6.0, Value(*c, 13));
}

TEST(PresetSet, ClearUserPresetsEmptiesTwinsInPlace) {
    auto user = MakePresets({{1, 2, 0, 0, {{10, 42}}}}, true);
    // Null factories are accepted here, and the set still creates its user presets and handles.
    PresetSet set(MakePresets(StandardPresets()), user, nullptr, nullptr);
    // Done before the handle is requested, so the handle starts with 0x1 enabled: parameter 10
    // goes 1, 42, 2. Switching to mask 0 drops the last step and uncovers the user's 42.
    set.SetEnabledSubtypeMasks({{{1, 2}, 0x1}});
    auto h = set.RequestPresetHandle(1, 2);
    EXPECT_EQ(2.0, Value(*h, 10));
    h->SetSubtypeMask(0);
    EXPECT_EQ(42.0, Value(*h, 10));

    // The user presets are emptied, not replaced or removed. The handle requested before shows the
    // system value 1 at once, and a later SetParameter still finds a preset to write to.
    set.ClearUserPresets();
    EXPECT_EQ(1.0, Value(*h, 10));  // the live handle no longer shows the change
    EXPECT_TRUE(set.GetAllEnabledSubtypeMasks().empty());
    EXPECT_EQ(6u, set.GetUserPresets().size());
    EXPECT_TRUE(set.SetParameter(10, 3, 1, 2, 0, false));  // twins still there
    // The user input of the last load is kept: a reload of the system presets
    // alone rebuilds the user presets from it, as after any run-time change.
    set.SetPresets(MakePresets(StandardPresets()), true, {}, false);
    double v = 0;
    EXPECT_TRUE(set.GetUserPreset(1, 2, 0)->GetParameter(10, v));
    EXPECT_EQ(42.0, v);
}

TEST(PresetSet, SetPresetsKeepsOrReplacesEachSide) {
    auto user = MakePresets({{1, 2, 0, 0, {{10, 42}}}}, true);
    PresetSet set(MakePresets(StandardPresets()), user, nullptr, nullptr);
    set.SetEnabledSubtypeMasks({{{1, 2}, 0x1}});
    // A run-time change that isn't part of the user input, so a rebuild from this input brings
    // back 10 but not 11.
    set.SetParameter(11, 77, 1, 2, 0, false);
    auto old = set.RequestPresetHandle(1, 2);
    CountingListener l;
    old->SetListener(&l);

    // System alone: user presets rebuilt from the previous user input; run-time changes dropped.
    set.SetPresets(MakePresets({{1, 2, 0, 0, {{10, 1}}}}), true, {}, false);
    // A handle from before the reload stays attached and is told once about the whole exchange.
    EXPECT_EQ(1, l.calls);
    auto base = set.GetUserPreset(1, 2, 0);
    EXPECT_TRUE(base->HasParameter(10));
    EXPECT_FALSE(base->HasParameter(11));
    EXPECT_TRUE(set.GetAllEnabledSubtypeMasks().empty());
    EXPECT_EQ(1u, set.GetSystemPresets().size());

    // User alone: system presets kept, user presets rebuilt from the new input.
    set.SetPresets({}, false, MakePresets({{1, 2, 0, 0, {{12, 5}}}}, true), true);
    // The empty system map passed in is ignored because its flag is false; the flags decide which
    // side is replaced, not whether a map is empty.
    EXPECT_EQ(1u, set.GetSystemPresets().size());
    EXPECT_TRUE(set.GetUserPreset(1, 2, 0)->HasParameter(12));
    EXPECT_FALSE(set.GetUserPreset(1, 2, 0)->HasParameter(10));
}

// An extra source merged over the layers: its values win, and later changes of
// either side still show.
TEST(PresetHandle, SuperPresetIsMergedLast) {
    // Keeps its parameters open to the test, which can change them and then announce the change
    // itself. Removing clears the whole list, which is enough here because a single handle
    // registers.
    struct Source : ISuperPresetSource {
        ParameterMap params;
        std::vector<std::shared_ptr<ISuperPresetListener>> listeners;
        ParameterMap GetParameters() const override { return params; }
        std::vector<CLinkLawEntry> GetLinkLawEntries() const override { return {}; }
        bool IsEmpty() const override { return params.empty(); }
        void AddListener(const std::shared_ptr<ISuperPresetListener>& l) override {
            listeners.push_back(l);
        }
        void RemoveListener(const std::shared_ptr<ISuperPresetListener>&) override {
            listeners.clear();
        }
    };
    auto set = MakeStandardSet();
    auto h = set->RequestPresetHandle(1, 2);
    CountingListener listener;
    h->SetListener(&listener);
    auto empty = std::make_shared<Source>();
    h->SetSuperPreset(empty);
    EXPECT_EQ(0, listener.calls);  // an empty source changes nothing
    EXPECT_EQ(1.0, Value(*h, 10));

    auto source = std::make_shared<Source>();
    source->params = {{10, 99}, {40, 4}};
    h->SetSuperPreset(source);
    EXPECT_EQ(1, listener.calls);
    EXPECT_EQ(99.0, Value(*h, 10));
    EXPECT_EQ(4.0, Value(*h, 40));
    // The base gives 10 = 1 and 11 = 1. The source then replaces 10 and adds 40, and 11 passes
    // through.
    EXPECT_EQ((ParameterMap{{10, 99}, {11, 1}, {40, 4}}), h->GetMergedParameters());

    ASSERT_TRUE(set->SetParameter(10, 5, 1, 2, 0, false));
    ASSERT_TRUE(set->SetParameter(11, 6, 1, 2, 0, false));
    EXPECT_EQ(99.0, Value(*h, 10));
    EXPECT_EQ(6.0, Value(*h, 11));
    source->params[40] = 8;
    ASSERT_EQ(1u, source->listeners.size());
    // Changing the map alone tells nobody. The call makes the handle read the source again and
    // brings the count to 4: one for attaching the source, two for the set's writes, one for this.
    // The write to 10 counts although the source hides its value.
    source->listeners[0]->OnParametersChanged();
    EXPECT_EQ(4, listener.calls);
    EXPECT_EQ(8.0, Value(*h, 40));
}

TEST(PresetSet, PairWithoutBasePresetSkipsTheMissingLayer) {
    // Only sub preset 0x1 exists for (4, 4). A write with mask 0 has no base to go to and fails,
    // and a handle with nothing enabled resolves no parameter. Enabling 0x1 gives 1, then the
    // user's 2.
    PresetSet set(MakePresets({{4, 4, 0x1, 0, {{10, 1}}}}), {}, nullptr, nullptr);
    EXPECT_FALSE(set.SetParameter(10, 2, 4, 4, 0, false));
    EXPECT_TRUE(set.SetParameter(10, 2, 4, 4, 0x1, false));
    auto h = set.RequestPresetHandle(4, 4);
    EXPECT_FALSE(h->HasParameter(10));
    h->SetSubtypeMask(0x1);
    EXPECT_EQ(2.0, Value(*h, 10));
}

}  // namespace
}  // namespace OrvexFX
