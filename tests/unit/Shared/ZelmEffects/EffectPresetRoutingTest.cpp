// Routing commands and preset changes of the main effect, down to the
// parameter arrays the recording engine receives.
#include <gtest/gtest.h>

#include <functional>

#include "Alg/Shared/COrvexFXManager.h"
#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/PresetSet.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "support/CommandThread.h"
#include "support/EngineCallLog.h"

namespace OrvexFX {
namespace {

// Drives a real effect with routing and preset commands and compares the parameter arrays that
// arrive at a recording engine. The fixture builds the effect on a small preset set and configures
// it; a test then sends commands and drains the log after each, so an expected list covers only
// what came since the last look. A device selects the output mode and an audio mode the second
// half of the pair, and that pair picks the presets. The tests cover routing, ignored device
// changes, incremental pushes, and the replay when the engine is initialised again.
class RecordingManager : public COrvexFXManager {
  public:
    RecordingManager() : COrvexFXManager(ZELM_RECORDING_ENGINE) {}
};

class EffectPresetRouting : public ::testing::Test {
  protected:
    void SetUp() override {
        // This scope ends with SetUp, so each test body opens its own before it sends a command.
        zelmtest::CommandThreadScope commandThread;
        ASSERT_TRUE(m_log.IsBound());
        m_descriptor.uuid = kZelmAudioUuid;
        m_pEffect = std::make_unique<ZelmAudioEffect>(&m_descriptor, 0, 13, &m_conf, &m_manager);
        ASSERT_TRUE(m_pEffect->HasEngine());
        // The presets go in before the first configuration. Each test gets a newly built set, so
        // values written by one test cannot show up in another.
        m_pEffect->SetPresetSet(MakeSet());
        ASSERT_EQ(Configure(AUDIO_FORMAT_PCM_16_BIT), 0);
        // Drops whatever setup itself sent, so a test starts with an empty log.
        Arrays();
    }
    // EFFECT_CMD_SET_CONFIG, 48 kHz stereo.
    int32_t Configure(decltype(buffer_config_t::format) format) ZELM_REQUIRES_COMMAND_LOCK {
        effect_config_t config{};
        for (buffer_config_t* b : {&config.inputCfg, &config.outputCfg}) {
            b->samplingRate = 48000;
            b->channels = 0x3;
            b->format = format;
        }
        int32_t status = -1;
        uint32_t size = 4;
        return m_pEffect->Command(nullptr, EFFECT_CMD_SET_CONFIG, sizeof(config), &config, &size,
                                  &status);
    }
    // Keys are output mode, second mode and tag mask. Pair (1, 2) has a base preset with mask 0
    // and a tagged one with mask 0x1; the other two pairs have only a base. The tagged preset
    // holds parameter 2 alone, so with the tag on parameter 1 still comes from the base. Parameter
    // 2 differs in every preset, 12, 120, 22 and 21, so an array shows which one was used.
    static std::shared_ptr<IPresetSet> MakeSet() {
        PresetFactory factory;
        PresetMap presets;
        auto add = [&](uint32_t om, uint32_t sm, uint32_t mask, ParameterMap params) {
            auto p = factory.Create(om, sm, mask, "p", "", 0, mask == 0 ? 0 : 1, false);
            p->SetParameters(params);
            presets[{om, sm, mask}] = p;
        };
        add(1, 2, 0, {{1, 0}, {2, 12}});
        add(1, 2, 0x1, {{2, 120}});
        add(2, 2, 0, {{1, 0}, {2, 22}});
        add(2, 1, 0, {{1, 0}, {2, 21}});
        return std::make_shared<PresetSet>(presets, PresetMap{},
                                           std::make_shared<PresetHandleFactory>(),
                                           std::make_shared<PresetFactory>());
    }
    int32_t Send(uint32_t code, uint32_t value) ZELM_REQUIRES_COMMAND_LOCK {
        return m_pEffect->Command(nullptr, code, sizeof(value), &value, nullptr, nullptr);
    }
    // The "params" field of every ALGFX_SetParametersArray since the last look.
    std::vector<std::string> Arrays() { return m_log.TakeParameterArrays(); }

    CIniFile m_conf;
    RecordingManager m_manager;
    effect_descriptor_t m_descriptor{};
    // The effect holds pointers to the descriptor, the ini file and the manager, so it is declared
    // after them: members are destroyed in reverse order and the effect goes first.
    std::unique_ptr<ZelmAudioEffect> m_pEffect;
    zelmtest::EngineCallLog m_log{ZELM_RECORDING_ENGINE};
};

TEST_F(EffectPresetRouting, DeviceAndAudioModeSelectThePreset) {
    zelmtest::CommandThreadScope commandThread;
    struct Step {
        const char* name;
        uint32_t code, value;
        std::vector<std::string> arrays;  // what the engine receives
        uint32_t device;                  // GetDevice afterwards
    } steps[] = {
        {"mode normal: no output mode yet", EFFECT_CMD_SET_AUDIO_MODE, AUDIO_MODE_NORMAL, {}, 0},
        {"speaker", EFFECT_CMD_SET_DEVICE, AUDIO_DEVICE_OUT_SPEAKER, {"1:0;2:12;"}, 0x2},
        {"the same output mode again",
         EFFECT_CMD_SET_DEVICE,
         AUDIO_DEVICE_OUT_SPEAKER_SAFE,
         {},
         AUDIO_DEVICE_OUT_SPEAKER_SAFE},
        {"headphones",
         EFFECT_CMD_SET_DEVICE,
         AUDIO_DEVICE_OUT_WIRED_HEADPHONE,
         {"1:0;2:22;"},
         AUDIO_DEVICE_OUT_WIRED_HEADPHONE},
        {"a device no rule maps", EFFECT_CMD_SET_DEVICE, 0, {}, AUDIO_DEVICE_OUT_WIRED_HEADPHONE},
        {"in call",
         EFFECT_CMD_SET_AUDIO_MODE,
         AUDIO_MODE_IN_CALL,
         {"1:0;2:21;"},
         AUDIO_DEVICE_OUT_WIRED_HEADPHONE},
        {"a mode no rule maps", EFFECT_CMD_SET_AUDIO_MODE, 7, {}, AUDIO_DEVICE_OUT_WIRED_HEADPHONE},
    };
    // Steps build on each other. Headphones give pair (2, 2) and so 22; the call then changes only
    // the second half, to (2, 1), and so 21. Values no rule maps still return 0 but leave device
    // and presets as they were.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Send(s.code, s.value), 0);
        EXPECT_EQ(Arrays(), s.arrays);
        EXPECT_EQ(m_pEffect->GetDevice(), s.device);
    }
    // Refused payloads change nothing.
    uint64_t wide = AUDIO_DEVICE_OUT_SPEAKER;
    // The value is a valid speaker device, so the eight-byte size alone causes the refusal.
    EXPECT_EQ(m_pEffect->Command(nullptr, EFFECT_CMD_SET_DEVICE, 8, &wide, nullptr, nullptr), -1);
    // Here the size is right and the data pointer is null.
    EXPECT_EQ(m_pEffect->Command(nullptr, EFFECT_CMD_SET_AUDIO_MODE, 4, nullptr, nullptr, nullptr),
              -1);
    EXPECT_TRUE(Arrays().empty());
}

TEST_F(EffectPresetRouting, SuppressedDeviceChangesKeepTheOutputMode) {
    zelmtest::CommandThreadScope commandThread;
    Send(EFFECT_CMD_SET_AUDIO_MODE, AUDIO_MODE_NORMAL);
    Send(EFFECT_CMD_SET_DEVICE, AUDIO_DEVICE_OUT_SPEAKER);
    Arrays();
    // From here a device command still succeeds and is remembered as the AF device, but it no
    // longer moves the effective device or the output mode.
    ASSERT_TRUE(m_pEffect->SetIsDeviceFromAF(false));
    EXPECT_EQ(Send(EFFECT_CMD_SET_DEVICE, AUDIO_DEVICE_OUT_WIRED_HEADPHONE), 0);
    EXPECT_TRUE(Arrays().empty());
    EXPECT_EQ(m_pEffect->GetDevice(), AUDIO_DEVICE_OUT_SPEAKER);
    EXPECT_EQ(m_pEffect->GetAFDevice(), static_cast<int32_t>(AUDIO_DEVICE_OUT_WIRED_HEADPHONE));
    int32_t om = 0, sm = 0, user = 0;
    ASSERT_TRUE(m_pEffect->GetActive(om, sm, user));
    EXPECT_EQ(om, 1);
}

TEST_F(EffectPresetRouting, PresetChangesReachTheEngineAsTheChangedValues) {
    zelmtest::CommandThreadScope commandThread;
    Send(EFFECT_CMD_SET_AUDIO_MODE, AUDIO_MODE_NORMAL);
    Send(EFFECT_CMD_SET_DEVICE, AUDIO_DEVICE_OUT_SPEAKER);
    Arrays();
    // The two -1 arguments mean the active pair, here (1, 2); the last argument is the tag mask, 0
    // for the base preset.
    EXPECT_TRUE(m_pEffect->SetParameter(1, 3.5, -1, -1, 0));
    EXPECT_EQ(Arrays(), std::vector<std::string>{"1:3.5;"});
    // Turning the tag on sends the full merged list: 3.5 from the edited base and 120 from the
    // tagged preset, which hides the base's 12.
    EXPECT_EQ(m_pEffect->SetTagEx(0, 0x1, MODE_ALL, MODE_ALL), 0);
    EXPECT_EQ(Arrays(), std::vector<std::string>{"1:3.5;2:120;"});
    double value = 0;
    EXPECT_TRUE(m_pEffect->Preset_GetParameter(2, value, -1, -1, 0, false));
    EXPECT_EQ(value, 120);
    // Values written for another pair wait there.
    const uint32_t ids[1] = {2};
    const double values[1] = {9};
    // Pair (2, 2) is inactive, so 9 replaces its 22 without a push and is sent only when
    // headphones select that pair.
    EXPECT_TRUE(m_pEffect->SetParametersArray(1, ids, values, 2, 2, 0));
    EXPECT_TRUE(Arrays().empty());
    Send(EFFECT_CMD_SET_DEVICE, AUDIO_DEVICE_OUT_WIRED_HEADPHONE);
    EXPECT_EQ(Arrays(), std::vector<std::string>{"1:0;2:9;"});
    // A failed write reports failure and sends nothing.
    EXPECT_FALSE(m_pEffect->SetParameter(1, 1.0, 5, 5, 0));
    EXPECT_TRUE(Arrays().empty());
}

// The engine gets only what changed; after a re-initialisation the facade
// replays what whole pushes would have left it with, a refused push
// included (the next push sends everything again).
TEST_F(EffectPresetRouting, AReinitialisedEngineHoldsWhatWholePushesWouldHaveLeft) {
    zelmtest::CommandThreadScope commandThread;
    Send(EFFECT_CMD_SET_AUDIO_MODE, AUDIO_MODE_NORMAL);
    Send(EFFECT_CMD_SET_DEVICE, AUDIO_DEVICE_OUT_SPEAKER);
    Arrays();
    // The order matters, since each step starts from the state the previous ones left. Writing 7
    // to the base under the tag sends 120, the value still in effect.
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> arrays;
    } steps[] = {
        {"a base value",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { m_pEffect->SetParameter(1, 3.5, -1, -1, 0); },
         {"1:3.5;"}},
        {"a tag: the whole list",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { m_pEffect->SetTagEx(0, 0x1, MODE_ALL, MODE_ALL); },
         {"1:3.5;2:120;"}},
        {"under the tag: the value in effect",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { m_pEffect->SetParameter(2, 7, -1, -1, 0); },
         {"2:120;"}},
        {"refused by the engine",
         [&]() ZELM_REQUIRES_COMMAND_LOCK {
             // The failure covers just this one push. The log records the refused array too, and
             // the preset keeps the 5, which is why the next push carries 1:5 along with the
             // changed 2:8.
             m_log.SetFailure("ALGFX_SetParametersArray", true);
             m_pEffect->SetParameter(1, 5, -1, -1, 0);
             m_log.SetFailure("ALGFX_SetParametersArray", false);
         },
         {"1:5;"}},
        {"the next push is whole",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { m_pEffect->SetParameter(2, 8, -1, -1, 0x1); },
         {"1:5;2:8;"}},
        {"another pair and back",
         [&]() ZELM_REQUIRES_COMMAND_LOCK {
             // The tag stays on across the switch: headphones have no tagged preset and fall back
             // to 22, and the way back brings 8 again.
             Send(EFFECT_CMD_SET_DEVICE, AUDIO_DEVICE_OUT_WIRED_HEADPHONE);
             Send(EFFECT_CMD_SET_DEVICE, AUDIO_DEVICE_OUT_SPEAKER);
         },
         {"1:0;2:22;", "1:5;2:8;"}},
        {"a value of an inactive pair",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { m_pEffect->SetParameter(1, 6, 2, 2, 0); },
         {}},
        {"a base value again",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { m_pEffect->SetParameter(1, 4.5, -1, -1, 0); },
         {"1:4.5;"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(Arrays(), s.arrays);
    }
    // A new format: the engine is initialised again and the facade replays.
    ASSERT_EQ(Configure(AUDIO_FORMAT_PCM_FLOAT), 0);
    // One array comes back, merging the last base value 4.5 with the tagged 8, although they were
    // sent in separate pushes.
    EXPECT_EQ(Arrays(), std::vector<std::string>{"1:4.5;2:8;"});
}

}  // namespace
}  // namespace OrvexFX
