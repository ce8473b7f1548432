// Which (output mode, sound mode) pair the sound-mode helper makes active,
// and what it sends to the effects bound to it.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>

#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/PresetSet.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"

namespace OrvexFX {
namespace {

// An effect without an engine that keeps what the helper sends it.
class RecordingEffect : public ZelmAudioEffect {
  public:
    // Every recorder hands the base the address of the same zeroed static descriptor, which
    // outlives them all, so the pointer stays valid even if the base keeps it.
    RecordingEffect() : ZelmAudioEffect(&s_descriptor, 0, 0, nullptr, nullptr) {}
    int32_t SetParametersArrayAlg(uint32_t count, const uint32_t* pIds,
                                  const double* pValues) override {
        // A map loses the order of the ids, and if one array named an id twice, only the later
        // value would be kept.
        ParameterMap sent;
        for (uint32_t i = 0; i < count; ++i)
            sent[pIds[i]] = pValues[i];
        m_vSent.push_back(sent);
        // The array is stored before the result is returned, so a recorder set to fail still shows
        // that it was called.
        return m_nResult;
    }
    // Parameter 10 of every array sent: it names the pair (OM * 10 + SM) or
    // a tag (a bigger value).
    std::vector<double> Pairs() const {
        std::vector<double> v;
        // An array without id 10 yields -1 instead of being skipped, which keeps one entry per
        // array sent, in sending order.
        for (const auto& sent : m_vSent)
            v.push_back(sent.count(10) ? sent.at(10) : -1);
        return v;
    }
    std::vector<ParameterMap> m_vSent;
    int32_t m_nResult = 0;
    static effect_descriptor_t s_descriptor;
};
effect_descriptor_t RecordingEffect::s_descriptor{};

// Builds the presets that the expected numbers below come from. A base preset (mask 0) carries id
// 10 = OM * 10 + SM and id 20 = 1. The tag preset carries only id 10, so id 20 still comes from
// the base while the tag is on. Output modes 3 and 9 are left out on purpose: the refusal cases
// need pairs that have no presets.
std::shared_ptr<IPresetSet> MakeSet() {
    PresetFactory factory;
    PresetMap presets;
    auto add = [&](uint32_t om, uint32_t sm, uint32_t mask, double value) {
        auto p = factory.Create(om, sm, mask, "p", "", 0, mask == 0 ? 0 : 1, false);
        p->SetParameters(mask == 0 ? ParameterMap{{10, value}, {20, 1}}
                                   : ParameterMap{{10, value}});
        presets[{om, sm, mask}] = p;
    };
    add(1, 2, 0, 12);
    add(1, 2, 0x1, 120);  // tag 0x1 of (1, 2)
    add(1, 5, 0, 15);
    add(2, 1, 0, 21);
    add(2, 2, 0, 22);
    add(2, 5, 0, 25);
    add(7, 1, 0, 71);
    add(7, 5, 0, 75);
    // The local factory ends with this function, so the set receives factories of its own through
    // shared pointers.
    return std::make_shared<PresetSet>(presets, PresetMap{},
                                       std::make_shared<PresetHandleFactory>(),
                                       std::make_shared<PresetFactory>());
}

// The helper is declared last and therefore destroyed first, while the ini and the effect whose
// addresses it was given still exist. Keep that order when adding members.
struct Fixture {
    explicit Fixture(const std::string& conf = "") {
        // Loaded before the helper is built, so the settings are in place however early the helper
        // reads them.
        ini.LoadFromString(conf);
        helper = std::make_unique<SoundModeHelper>(&ini, MakeSet());
        helper->BindEffect(&effect);
    }
    CIniFile ini;
    RecordingEffect effect;
    std::unique_ptr<SoundModeHelper> helper;
};

TEST(SoundModeHelper, SelectsTheActivePair) {
    // Names system sound mode 1 as one the user mode may replace. With user mode 5, the request
    // (2, 1) becomes (2, 5) and sends 25, while (2, 2) is not listed and sends 22.
    const std::string listsSm1 = "[UseUserSoundMode]\nOUTPUT_SM=1\n";
    // In the steps, -1 leaves that half of the pair as it was: (2, -1) followed by (-1, 1) gives
    // (2, 1) and sends 21. The getters are expected to return -2 as long as no pair has become
    // active. Steps joined by && stop at the first one that fails, so a failure in the middle also
    // shows up in the result.
    struct Case {
        const char* name;
        std::string conf;
        std::function<bool(SoundModeHelper&)> steps;  // the result of the last step
        bool result;
        int32_t om, sm;              // the active pair afterwards
        std::vector<double> pushed;  // parameter 10 of each array sent
    } cases[] = {
        {"an output mode alone sends nothing",
         "",
         [](SoundModeHelper& h) { return h.SetActive(2, -1, false); },
         true,
         -2,
         -2,
         {}},
        {"the sound mode completes the pair",
         "",
         [](SoundModeHelper& h) { return h.SetActive(2, -1, false) && h.SetActive(-1, 1, false); },
         true,
         2,
         1,
         {21}},
        {"a listed system mode takes the user sound mode",
         listsSm1,
         [](SoundModeHelper& h) { return h.SetUserSoundMode(5) && h.SetActive(2, 1, false); },
         true,
         2,
         5,
         {25}},
        {"an unlisted system mode keeps its own",
         listsSm1,
         [](SoundModeHelper& h) { return h.SetUserSoundMode(5) && h.SetActive(2, 2, false); },
         true,
         2,
         2,
         {22}},
        {"a new user sound mode re-selects",
         listsSm1,
         [](SoundModeHelper& h) { return h.SetActive(2, 1, false) && h.SetUserSoundMode(5); },
         true,
         2,
         5,
         {21, 25}},
        {"without the usage list the user mode always applies",
         listsSm1,
         [](SoundModeHelper& h) {
             // The results of the first two calls are dropped; the 22 in the expected list is what
             // proves that they worked. Sound mode 2 is not in the list, so the user mode 5 takes
             // over only once the list is switched off, which sends 25.
             h.SetUserSoundMode(5);
             h.SetActive(2, 2, false);
             return h.SetUseUserSoundModeConf(false) == 1;
         },
         true,
         2,
         5,
         {22, 25}},
        {"a user mode never chosen leaves the system mode",
         "",
         [](SoundModeHelper& h) { return h.SetActive(1, 2, false); },
         true,
         1,
         2,
         {12}},
        {"the same pair again does nothing unless forced",
         "",
         [](SoundModeHelper& h) {
             // The second call succeeds without sending; the third has the force flag set and
             // sends 21 again.
             return h.SetActive(2, 1, false) && h.SetActive(2, 1, false) && h.SetActive(2, 1, true);
         },
         true,
         2,
         1,
         {21, 21}},
        {"a custom output mode redirects the system one",
         "",
         [](SoundModeHelper& h) { return h.SetActive(2, 1, false) && h.SetCustomOutputMode(2, 7); },
         true,
         7,
         1,
         {21, 71}},
        {"a custom output mode the presets lack is refused",
         "",
         [](SoundModeHelper& h) { return h.SetActive(2, 1, false) && h.SetCustomOutputMode(2, 9); },
         false,
         2,
         1,
         {21}},
        {"a custom map applies to the next device",
         "",
         [](SoundModeHelper& h) {
             // The map is keyed by the system output mode. An entry for 1 does not concern the
             // active mode 2, so nothing is sent until 1 is requested; then 1 turns into 7, the
             // sound mode 1 is kept, and 71 goes out.
             return h.SetActive(2, 1, false) && h.SetCustomOutputMode({{1, 7}}) &&
                    h.SetActive(1, -1, false);
         },
         true,
         7,
         1,
         {21, 71}},
        {"new presets drop the custom modes and re-apply",
         "",
         [](SoundModeHelper& h) {
             // Sends 21, then 71 for the redirect to 7, then 21 again once the redirect is dropped
             // and the requested (2, 1) counts as it stands.
             h.SetActive(2, 1, false);
             h.SetCustomOutputMode(2, 7);
             h.UpdateSelfFromPreset();
             return h.GetCustomOutputMode().empty();
         },
         true,
         2,
         1,
         {21, 71, 21}},
        {"a pair without presets fails, sends nothing and stays inactive",
         "",
         [](SoundModeHelper& h) { return h.SetActive(2, 1, false) && h.SetActive(3, 1, false); },
         false,
         2,
         1,
         {21}},
        {"a pair without presets asked again is tried again, and refused again",
         "",
         [](SoundModeHelper& h) {
             // The second refusal guards against treating a repeated request as already done: if
             // the failed pair were remembered as active, asking again would return true.
             return h.SetActive(2, 1, false) && !h.SetActive(3, 1, false) &&
                    !h.SetActive(3, 1, false);
         },
         true,
         2,
         1,
         {21}},
        {"MODE_ALL is no mode to select",
         "",
         [](SoundModeHelper& h) { return h.SetActive(MODE_ALL, 1, false); },
         false,
         -2,
         -2,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixture per case keeps modes, redirects and recorded arrays from leaking into the next
        // one.
        Fixture f(c.conf);
        EXPECT_EQ(c.steps(*f.helper), c.result);
        EXPECT_EQ(f.helper->GetActiveOutputMode(), c.om);
        EXPECT_EQ(f.helper->GetActiveSoundMode(), c.sm);
        EXPECT_EQ(f.effect.Pairs(), c.pushed);
    }
}

TEST(SoundModeHelper, ModeOperationsSucceedUntilPresetsAndModesArePresent) {
    RecordingEffect effect;
    CIniFile ini;
    // Without a preset set there is nothing to select from, yet the helper must still remember the
    // modes it is given.
    SoundModeHelper helper(&ini, nullptr);
    helper.BindEffect(&effect);
    EXPECT_TRUE(helper.SetActive(1, 2, false));  // no presets: the audio keeps flowing
    int32_t om = 0, sm = 0, user = 0;
    EXPECT_FALSE(helper.GetActive(om, sm, user));
    double value = 0;
    // Unlike selecting a mode, reading a parameter or switching a tag needs presets and fails
    // without them.
    EXPECT_FALSE(helper.Preset_GetParameter(10, value, -1, -1, 0, false));
    EXPECT_FALSE(helper.SetTagEx(0, 1, MODE_ALL, MODE_ALL));
    // Presets arrive: the modes already given select the pair.
    helper.SetPresetSet(MakeSet());
    // The expected list holds a single 12, so the pair requested before the presets existed is
    // sent once and not repeated.
    helper.UpdateSelfFromPreset();
    EXPECT_EQ(effect.Pairs(), std::vector<double>{12});
    ASSERT_TRUE(helper.GetActive(om, sm, user));
    EXPECT_EQ(om, 1);
    EXPECT_EQ(sm, 2);
    // No user sound mode was ever given, and the helper reports that with its own marker value.
    EXPECT_EQ(user, SoundModeHelper::kModeNotSet);
}

TEST(SoundModeHelper, ChangesOfTheSetReachTheEngineAsTheChangedValues) {
    Fixture f;
    ASSERT_TRUE(f.helper->SetActive(1, 2, false));
    // A tag switched on every pair: the active handle recalculates and the
    // whole array goes out again.
    ASSERT_TRUE(f.helper->SetTagEx(0, 0x1, MODE_ALL, MODE_ALL));
    EXPECT_EQ(f.helper->GetTag(-1, -1), 0x1u);
    // A user value on the active pair's base preset: that value alone.
    ASSERT_TRUE(f.helper->Preset_SetParameter(20, 7, -1, -1, 0));
    // A change to another pair reaches no engine.
    ASSERT_TRUE(f.helper->Preset_SetParameter(20, 9, 2, 1, 0));
    ASSERT_EQ(f.effect.m_vSent.size(), 3u);
    EXPECT_EQ(f.effect.Pairs(), (std::vector<double>{12, 120, -1}));
    EXPECT_EQ(f.effect.m_vSent[1].size(), 2u);
    EXPECT_EQ(f.effect.m_vSent[2], (ParameterMap{{20, 7}}));
    // The tag still wins for id 10: a user value under it changes nothing
    // the engine sees, and is sent as the value in effect.
    ASSERT_TRUE(f.helper->Preset_SetParameter(10, 5, -1, -1, 0));
    EXPECT_EQ(f.effect.m_vSent.back(), (ParameterMap{{10, 120}}));

    double values[2] = {-1, -1};
    const uint32_t ids[2] = {20, 99};
    // Reading another pair uses a handle of that pair; ids it lacks read 0.
    ASSERT_TRUE(f.helper->Preset_GetParametersArray(2, ids, values, 2, 1, 0, false, false));
    EXPECT_EQ(values[0], 9);
    EXPECT_EQ(values[1], 0);
    ASSERT_TRUE(f.helper->ClearParameter(20, -1, -1));
    EXPECT_EQ(f.effect.m_vSent.back().at(20), 1);
}

TEST(SoundModeHelper, EveryBoundEffectIsCalledEvenWhenOneFails) {
    Fixture f;
    RecordingEffect second;
    // This effect still records what it gets but reports failure, which makes the whole selection
    // return false.
    second.m_nResult = -1;
    EXPECT_TRUE(f.helper->BindEffect(&second));
    EXPECT_FALSE(f.helper->BindEffect(&second));
    EXPECT_FALSE(f.helper->SetActive(1, 2, false));
    EXPECT_EQ(f.effect.m_vSent.size(), 1u);
    EXPECT_EQ(second.m_vSent.size(), 1u);
    // The second effect is destroyed before the fixture's helper, so it must not stay bound at the
    // end of the test.
    EXPECT_TRUE(f.helper->UnbindEffect(&second));
    // Forced, so that the array goes out whether or not the failed attempt left (1, 2) active.
    EXPECT_TRUE(f.helper->SetActive(1, 2, true));
}

TEST(SoundModeHelper, LinkLawSourcesFollowTheActivePair) {
    Fixture f;
    // Set before the first master value, because -48 has to pass through the converter to become
    // 50.
    f.helper->SetLinkLawsMasterValueConverter(std::make_shared<VolumeMasterValueConverter>());
    ASSERT_TRUE(f.helper->SetActive(1, 2, false));
    ASSERT_TRUE(f.helper->SetLinkLawMasterValue(-48.0));
    // The master value was given under (1, 2); finding 50 after this switch shows that it carries
    // over to the new pair.
    ASSERT_TRUE(f.helper->SetActive(2, 1, false));
    auto sources = f.helper->GetLinkLawSourceParameterArray();
    // Checked first because operator[] would insert a 0 for a missing id.
    ASSERT_EQ(sources.count(0), 1u);
    EXPECT_DOUBLE_EQ(sources[0], 50.0);
    EXPECT_FALSE(f.helper->SetLinkLawMasterValue(10.0));  // out of the volume range
}

// Going back to the pair active before sends that pair as it is now: its
// values changed meanwhile, its link-law sources as the pair left has them,
// and after a load the new presets.
TEST(SoundModeHelper, ASwitchBackSendsThePairAsItIsNow) {
    Fixture f;
    f.helper->SetLinkLawsMasterValueConverter(std::make_shared<VolumeMasterValueConverter>());
    ASSERT_TRUE(f.helper->SetActive(1, 2, false));
    ASSERT_TRUE(f.helper->SetLinkLawMasterValue(-48.0));
    ASSERT_TRUE(f.helper->SetActive(2, 1, false));
    ASSERT_TRUE(f.helper->Preset_SetParameter(20, 4, 1, 2, 0));
    f.helper->GetPresetHandle(-1, -1)->ClearLinkLawSource(0);
    f.effect.m_vSent.clear();
    ASSERT_TRUE(f.helper->SetActive(1, 2, false));
    ASSERT_EQ(f.effect.m_vSent.size(), 1u);
    EXPECT_EQ(f.effect.m_vSent[0], (ParameterMap{{10, 12}, {20, 4}}));
    EXPECT_TRUE(f.helper->GetLinkLawSourceParameterArray().empty());

    ASSERT_TRUE(f.helper->SetActive(2, 1, false));
    ASSERT_TRUE(f.helper->SetActive(1, 2, false));
    std::shared_ptr<IPresetSet> set = f.helper->GetPresetSet();
    std::shared_ptr<IPresetSet> target = set->NewLoadTarget();
    PresetFactory factory;
    PresetMap presets;
    for (uint32_t om : {1u, 2u}) {
        const uint32_t sm = om == 1 ? 2 : 1;
        auto p = factory.Create(om, sm, 0, "p", "", 0, 0, false);
        p->SetParameters(ParameterMap{{10, 100.0 + om}});
        presets[{om, sm, 0}] = p;
    }
    target->SetPresets(presets, true, {}, false);
    ASSERT_TRUE(set->TakeLoaded(*target));
    f.effect.m_vSent.clear();
    ASSERT_TRUE(f.helper->SetActive(2, 1, false));
    EXPECT_EQ(f.effect.Pairs(), (std::vector<double>{102}));
}

// Going round more pairs than the set keeps merged lists for, with values
// changed on pairs no handle serves at that moment: every switch sends the
// pair as it is now (each new handle made out of the one left behind).
TEST(SoundModeHelper, ARoundOfManyPairsSendsEachAsItIsNow) {
    Fixture f;
    const std::pair<int32_t, int32_t> pairs[] = {{1, 2}, {1, 5}, {2, 1}, {2, 2},
                                                 {2, 5}, {7, 1}, {7, 5}};
    std::map<std::pair<int32_t, int32_t>, double> expected;
    for (const auto& p : pairs)
        expected[p] = p.first * 10 + p.second;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < std::size(pairs); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << " pair " << i);
            // A pair two steps on, left by its handles a round ago, changes.
            const auto& later = pairs[(i + 2) % std::size(pairs)];
            const double value = 1000 * (round + 1) + static_cast<double>(i);
            ASSERT_TRUE(f.helper->Preset_SetParameter(10, value, later.first, later.second, 0));
            expected[later] = value;
            f.effect.m_vSent.clear();
            ASSERT_TRUE(f.helper->SetActive(pairs[i].first, pairs[i].second, false));
            ASSERT_EQ(f.effect.m_vSent.size(), 1u);
            EXPECT_EQ(f.effect.m_vSent[0], (ParameterMap{{10, expected[pairs[i]]}, {20, 1}}));
        }
    }
}

}  // namespace
}  // namespace OrvexFX
