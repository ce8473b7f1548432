// The voice effect and its proxy: modes from the capture side, parameters
// through the effect_param_t commands, the proxy's copy sized by the
// capture format, and the handler's forwarding.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Alg/Shared/COrvexFXManager.h"
#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/PresetSet.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZACommands/CZACommandMultipleString.h"
#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmVoiceEffect.h"
#include "Shared/ZelmEffects/ZelmVoiceProxyEffect.h"
#include "Shared/ZelmHandlers/ZelmVoice/CZelmVoiceProxyHandler.h"
#include "support/CommandThread.h"
#include "support/TempDir.h"
#include "unit/Cross/PresetSet/PresetFixtures.h"
#include "unit/Shared/ZelmEffects/FakeFacade.h"

namespace OrvexFX {
namespace {

// Fixes the engine choice in a default constructor, so that tests can hold the manager as a plain
// member or local.
class RecordingManager : public COrvexFXManager {
  public:
    RecordingManager() : COrvexFXManager(ZELM_RECORDING_ENGINE) {}
};

// Presets for output modes 0 and 1 and sound modes 1 (mic) and 4 (call).
std::shared_ptr<IPresetSet> CapturePresets() {
    PresetFactory factory;
    PresetMap presets;
    for (uint32_t om : {0u, 1u}) {
        for (uint32_t sm : {1u, 4u}) {
            auto p = factory.Create(om, sm, 0, "p", "", 0, 0, false);
            // Parameter 7 is 10 x om + sm, so the four presets hold 1, 4, 11 and 14 and a value
            // read back tells which preset is active.
            p->SetParameters({{7, 10.0 * om + sm}});
            presets[{om, sm, 0}] = p;
        }
    }
    return std::make_shared<PresetSet>(presets, PresetMap{},
                                       std::make_shared<PresetHandleFactory>(),
                                       std::make_shared<PresetFactory>());
}

// The same format goes to both sides at 16 kHz. The channel count is the number of bits in the
// mask: 0x10 is mono, 0xC is stereo.
effect_config_t Capture(uint32_t channelMask, uint8_t format = AUDIO_FORMAT_PCM_16_BIT) {
    effect_config_t config{};
    for (buffer_config_t* b : {&config.inputCfg, &config.outputCfg}) {
        b->samplingRate = 16000;
        b->channels = channelMask;
        b->format = format;
        b->mask = EFFECT_CONFIG_ALL;
    }
    config.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    config.outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
    return config;
}

int32_t SendConfig(ZelmEffectInterface& effect,
                   const effect_config_t& config) ZELM_REQUIRES_COMMAND_LOCK {
    int32_t status = -7;
    uint32_t size = sizeof(status);
    effect_config_t copy = config;
    const int32_t result =
        effect.Command(nullptr, EFFECT_CMD_SET_CONFIG, sizeof(copy), &copy, &size, &status);
    return result != 0 ? result : status;
}

int32_t SendWord(ZelmEffectInterface& effect, uint32_t code,
                 uint32_t value) ZELM_REQUIRES_COMMAND_LOCK {
    int32_t status = -7;
    uint32_t size = sizeof(status);
    return effect.Command(nullptr, code, sizeof(value), &value, &size, &status);
}

// An effect_param_t with a 4-byte id and a double.
struct ParamRecord {
    // Three 4-byte header words and the id fill 16 bytes, so the double follows without padding
    // and the whole record is 24 bytes.
    int32_t status;
    uint32_t psize;
    uint32_t vsize;
    uint32_t id;
    double value;
};

class VoiceEffectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        zelmtest::CommandThreadScope commandThread;
        m_conf.LoadFromString("[InputOM]\nAUDIO_DEVICE_IN_WIRED_HEADSET=1\n");
        m_descriptor.uuid = kZelmVoiceUuid;
        m_pVoice = std::make_unique<ZelmVoiceEffect>(&m_descriptor, 5, 30, &m_conf, &m_manager);
        ASSERT_TRUE(m_pVoice->HasEngine());
        m_pVoice->SetPresetSet(CapturePresets());
        ASSERT_EQ(SendConfig(*m_pVoice, Capture(0x10)), 0);
        ASSERT_EQ(SendWord(*m_pVoice, EFFECT_CMD_SET_INPUT_DEVICE, AUDIO_DEVICE_IN_BUILTIN_MIC), 0);
        ASSERT_EQ(SendWord(*m_pVoice, EFFECT_CMD_SET_AUDIO_SOURCE, AUDIO_SOURCE_MIC), 0);
    }
    void ExpectModes(int32_t om, int32_t sm) ZELM_REQUIRES_COMMAND_LOCK {
        int32_t activeOm = -9, activeSm = -9, user = -9;
        ASSERT_TRUE(m_pVoice->GetActive(activeOm, activeSm, user));
        EXPECT_EQ(activeOm, om);
        EXPECT_EQ(activeSm, sm);
    }
    double Read(uint32_t id) ZELM_REQUIRES_COMMAND_LOCK {
        ParamRecord request{0, 4, 8, id, 0.0};
        ParamRecord reply{};
        uint32_t size = sizeof(reply);
        EXPECT_EQ(m_pVoice->Command(nullptr, EFFECT_CMD_GET_PARAM, sizeof(request), &request, &size,
                                    &reply),
                  0);
        EXPECT_EQ(reply.status, 0);
        EXPECT_EQ(size, sizeof(reply));
        return reply.value;
    }

    CIniFile m_conf;
    RecordingManager m_manager;
    effect_descriptor_t m_descriptor{};
    std::unique_ptr<ZelmVoiceEffect> m_pVoice;
};

TEST_F(VoiceEffectTest, InputDeviceAndAudioSourceChooseTheModes) {
    zelmtest::CommandThreadScope commandThread;
    ExpectModes(0, 1);
    // The output device is not the capture side's: acknowledged, ignored.
    EXPECT_EQ(SendWord(*m_pVoice, EFFECT_CMD_SET_DEVICE, AUDIO_DEVICE_OUT_WIRED_HEADSET), 0);
    ExpectModes(0, 1);
    const struct {
        uint32_t code;
        uint32_t value;
        int32_t om, sm;
    } steps[] = {
        {EFFECT_CMD_SET_INPUT_DEVICE, AUDIO_DEVICE_IN_WIRED_HEADSET, 1, 1},  // by the conf
        {EFFECT_CMD_SET_AUDIO_SOURCE, AUDIO_SOURCE_VOICE_CALL, 1, 4},
        {EFFECT_CMD_SET_INPUT_DEVICE, AUDIO_DEVICE_IN_BUILTIN_MIC, 0, 4},
        {EFFECT_CMD_SET_AUDIO_MODE, 2, 0, 4},  // the audio mode is not the source
        {EFFECT_CMD_SET_AUDIO_SOURCE, AUDIO_SOURCE_MIC, 0, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        EXPECT_EQ(SendWord(*m_pVoice, step.code, step.value), 0);
        ExpectModes(step.om, step.sm);
    }
    EXPECT_EQ(m_pVoice->GetSoundModeByAudioMode(AUDIO_SOURCE_REMOTE_SUBMIX), 8);
    EXPECT_EQ(m_pVoice->GetOutputModeByDevice(AUDIO_DEVICE_IN_DEFAULT), 0);
}

TEST_F(VoiceEffectTest, ParametersThroughEffectParamCommands) {
    zelmtest::CommandThreadScope commandThread;
    EXPECT_EQ(Read(7), 1.0);  // om 0, sm 1
    ParamRecord set{0, 4, 8, 7, 3.5};
    int32_t status = -7;
    uint32_t size = sizeof(status);
    EXPECT_EQ(m_pVoice->Command(nullptr, EFFECT_CMD_SET_PARAM, sizeof(set), &set, &size, &status),
              0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Read(7), 3.5);
    // A value size other than a double: status -1 in the reply.
    ParamRecord bad{0, 4, 4, 7, 0.0};
    ParamRecord reply{};
    size = sizeof(reply);
    EXPECT_EQ(m_pVoice->Command(nullptr, EFFECT_CMD_GET_PARAM, sizeof(bad), &bad, &size, &reply),
              0);
    EXPECT_EQ(reply.status, -1);
    EXPECT_EQ(size, 20u);
}

// The proxy with the capture formats of a call: every buffer exactly as
// large as its format says (ASan sees a read or write past either end).
// With and without an engine facade (the proxy never asks its engine).
class VoiceProxyEffect : public ::testing::TestWithParam<bool> {};

TEST_P(VoiceProxyEffect, CopiesByTheRecordedCaptureFormat) {
    zelmtest::CommandThreadScope commandThread;
    CIniFile conf;
    RecordingManager manager;
    effect_descriptor_t descriptor{};
    descriptor.uuid = kZelmVoiceProxyUuid;
    ZelmVoiceProxyEffect proxy(&descriptor, 0, 30, &conf, GetParam() ? &manager : nullptr);
    EXPECT_EQ(proxy.HasEngine(), GetParam());
    const struct {
        uint32_t mask;
        uint8_t format;
        size_t sampleBytes;
        size_t inFrames, outFrames;
    } cases[] = {
        {0x10, AUDIO_FORMAT_PCM_16_BIT, 2, 160, 160},  // mono
        {0xC, AUDIO_FORMAT_PCM_16_BIT, 2, 160, 160},   // stereo
        {0x10, AUDIO_FORMAT_PCM_FLOAT, 4, 160, 96},    // the smaller count is copied
        {0xC, AUDIO_FORMAT_PCM_16_BIT, 2, 64, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // Answered 0 as always, and recorded.
        EXPECT_EQ(SendConfig(proxy, Capture(c.mask, c.format)), 0);
        const size_t frameBytes = c.sampleBytes * static_cast<size_t>(__builtin_popcount(c.mask));
        std::vector<uint8_t> in(c.inFrames * frameBytes);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<uint8_t>(i * 7 + 1);
        std::vector<uint8_t> out(c.outFrames * frameBytes, 0x5A);
        audio_buffer_t bin{c.inFrames, {in.data()}};
        audio_buffer_t bout{c.outFrames, {out.data()}};
        EXPECT_EQ(proxy.Process(nullptr, &bin, &bout), 0);
        const size_t copied = std::min(c.inFrames, c.outFrames) * frameBytes;
        EXPECT_EQ(memcmp(out.data(), in.data(), copied), 0);
        // In place: the samples stay as they are.
        const std::vector<uint8_t> before = in;
        audio_buffer_t same{c.inFrames, {in.data()}};
        EXPECT_EQ(proxy.Process(nullptr, &bin, &same), 0);
        EXPECT_EQ(in, before);
    }
    // A configuration that does not decode changes nothing and is still 0.
    int32_t status = -7;
    uint32_t size = sizeof(status);
    uint32_t shortConfig = 0;
    EXPECT_EQ(proxy.Command(nullptr, EFFECT_CMD_SET_CONFIG, sizeof(shortConfig), &shortConfig,
                            &size, &status),
              0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(proxy.GetFormatIn().m_nChannels, 2u);
}
INSTANTIATE_TEST_SUITE_P(Engine, VoiceProxyEffect, ::testing::Bool());

// Commands to the proxy reach the voice effects, which apply them; the
// proxy keeps no parameters; a configuration sent to the proxy stays its own.
TEST(VoiceProxyHandler, VoiceEffectsApplyWhatIsSentToTheProxy) {
    zelmtest::CommandThreadScope commandThread;
    CIniFile conf;
    RecordingManager manager;
    CZelmVoiceProxyHandler handler(conf);
    effect_descriptor_t proxyDescriptor{}, voiceDescriptor{};
    proxyDescriptor.uuid = kZelmVoiceProxyUuid;
    voiceDescriptor.uuid = kZelmVoiceUuid;
    ZelmVoiceProxyEffect proxyFx(&proxyDescriptor, 0, 30, &conf, &manager);
    ZelmVoiceEffect voiceFx(&voiceDescriptor, 5, 30, &conf, &manager);
    ZelmContext proxy{nullptr, &proxyFx}, voice{nullptr, &voiceFx};
    handler.CreateEffect(&proxy, &kZelmVoiceProxyUuid, 0, 30, nullptr);
    handler.CreateEffect(&voice, &kZelmVoiceUuid, 5, 30, nullptr);
    const std::shared_ptr<IPresetSet> presets = CapturePresets();
    proxyFx.SetPresetSet(presets);
    voiceFx.SetPresetSet(presets);
    ASSERT_EQ(SendConfig(voiceFx, Capture(0x10)), 0);
    ASSERT_EQ(SendWord(voiceFx, EFFECT_CMD_SET_INPUT_DEVICE, AUDIO_DEVICE_IN_BUILTIN_MIC), 0);
    ASSERT_EQ(SendWord(voiceFx, EFFECT_CMD_SET_AUDIO_SOURCE, AUDIO_SOURCE_MIC), 0);

    // SL_CMD_ORVEXFX_SET_PARAMETER: the proxy acknowledges, the voice applies.
    ParamRecord set{0, 4, 8, 7, 2.25};
    auto send = [&](uint32_t code, uint32_t cmdSize, void* data) ZELM_REQUIRES_COMMAND_LOCK {
        int32_t status = -7;
        uint32_t size = sizeof(status);
        const int32_t answer = proxyFx.Command(&proxy, code, cmdSize, data, &size, &status);
        handler.Command(&proxy, code, cmdSize, data, &size, &status);
        return answer;
    };
    EXPECT_EQ(send(SL_CMD_ORVEXFX_SET_PARAMETER, sizeof(set), &set), 0);
    double value = 0;
    EXPECT_TRUE(voiceFx.Preset_GetParameter(7, value, -1, -1, 0, false));
    EXPECT_EQ(value, 2.25);
    EXPECT_TRUE(proxyFx.SetParameter(7, 9.0, -1, -1, 0));
    EXPECT_TRUE(voiceFx.Preset_GetParameter(7, value, -1, -1, 0, false));
    EXPECT_EQ(value, 2.25);

    effect_config_t stereo = Capture(0xC);
    EXPECT_EQ(send(EFFECT_CMD_SET_CONFIG, sizeof(stereo), &stereo), 0);
    EXPECT_EQ(proxyFx.GetFormatIn().m_nChannels, 2u);
    EXPECT_EQ(voiceFx.GetFormatIn().m_nChannels, 1u);

    // A voice effect created while the proxy exists takes over its state.
    proxyFx.SetHasActiveSession(true);
    ZelmVoiceEffect laterFx(&voiceDescriptor, 6, 30, &conf, &manager);
    ZelmContext later{nullptr, &laterFx};
    EXPECT_FALSE(laterFx.HasActiveSession());
    handler.CreateEffect(&later, &kZelmVoiceUuid, 6, 30, nullptr);
    EXPECT_TRUE(laterFx.HasActiveSession());
    handler.ReleaseEffect(&later);
    handler.ReleaseEffect(&voice);
    handler.ReleaseEffect(&proxy);
}

// The descriptor of a voice type (an effect copies the one it is given).
const effect_descriptor_t* DescriptorOf(const effect_uuid_t& uuid) {
    static effect_descriptor_t voice{}, proxy{};
    effect_descriptor_t& d = IsSameUuid(&uuid, &kZelmVoiceUuid) ? voice : proxy;
    d.uuid = uuid;
    return &d;
}

// A voice effect on a facade that counts the parameter pushes.
class FakeVoice : public ZelmVoiceEffect {
  public:
    FakeVoice(int32_t session, CIniFile* conf)
        : ZelmVoiceEffect(DescriptorOf(kZelmVoiceUuid), session, 30, conf, nullptr),
          fake(std::make_shared<testing_effects::FakeFacade>()) {
        m_pOrvexFX = fake;
        UpdateAudioPath();
        context.pEffect = this;
    }
    std::shared_ptr<testing_effects::FakeFacade> fake;
    ZelmContext context{};
};

// The proxy and two voice effects under their handler, each command run as
// the effects manager runs it (the proxy answers, then the handler acts);
// the voice effects play (1, 2) of the standard presets once they arrive.
class VoiceFamily : public ::testing::Test {
  protected:
    using Bytes = std::vector<uint8_t>;

    void SetUp() override {
        zelmtest::CommandThreadScope commandThread;
        m_handler.CreateEffect(&m_proxyContext, &kZelmVoiceProxyUuid, 0, 0, nullptr);
        for (FakeVoice* voice : {&m_a, &m_b}) {
            m_handler.CreateEffect(&voice->context, &kZelmVoiceUuid, voice->GetSessionId(), 30,
                                   nullptr);
            ASSERT_EQ(voice->SetActive(1, 2, false), 0);
        }
    }
    int32_t Send(uint32_t code, const Bytes& cmd, uint32_t* replySize,
                 void* reply) ZELM_REQUIRES_COMMAND_LOCK {
        void* data = cmd.empty() ? nullptr : const_cast<uint8_t*>(cmd.data());
        const auto size = static_cast<uint32_t>(cmd.size());
        const int32_t result = m_proxy.Command(&m_proxyContext, code, size, data, replySize, reply);
        m_handler.Command(&m_proxyContext, code, size, data, replySize, reply);
        return result;
    }
    int32_t SendStatus(uint32_t code, const Bytes& cmd) ZELM_REQUIRES_COMMAND_LOCK {
        int32_t status = 99;
        uint32_t replySize = sizeof(status);
        const int32_t result = Send(code, cmd, &replySize, &status);
        EXPECT_EQ(status, result);
        return result;
    }
    std::vector<int> Pushes() const { return {m_a.fake->pushes, m_b.fake->pushes}; }

    CIniFile m_conf;
    CZelmVoiceProxyHandler m_handler{m_conf};
    ZelmVoiceProxyEffect m_proxy{DescriptorOf(kZelmVoiceProxyUuid), 0, 0, &m_conf, nullptr};
    ZelmContext m_proxyContext{nullptr, &m_proxy};
    FakeVoice m_a{5, &m_conf}, m_b{6, &m_conf};
};

// The voice effects share the proxy's preset set: a load through the proxy
// is applied by each voice engine once (by the set), not again for every
// voice effect the handler passes the command on to.
TEST_F(VoiceFamily, ALoadThroughTheProxyIsAppliedOnceByEachVoiceEngine) {
    zelmtest::CommandThreadScope commandThread;
    zelmtest::TempDir dir("zelm_voice");
    ASSERT_TRUE(dir.Ok());
    const Bytes system = testing_presets::SystemBuffer();
    const std::string path = dir.Path("capture.zps");
    ASSERT_TRUE(dir.Write("capture.zps", std::string(system.begin(), system.end())));
    const std::vector<int> none = Pushes();
    EXPECT_EQ(SendStatus(SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE,
                         CZACommandMultipleString({path}).ToBuffer()),
              0);
    EXPECT_EQ(Pushes(), (std::vector<int>{none[0] + 1, none[1] + 1}));
    // The same presets uploaded whole.
    Bytes upload = testing_presets::Pack(3u, Crc32(system.data(), system.size()),
                                         static_cast<uint32_t>(system.size()), 0u);
    upload.insert(upload.end(), system.begin(), system.end());
    EXPECT_EQ(SendStatus(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, upload), 0);
    EXPECT_EQ(Pushes(), (std::vector<int>{none[0] + 2, none[1] + 2}));
    // A refused load applies nothing.
    EXPECT_EQ(SendStatus(SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE,
                         CZACommandMultipleString({dir.Path("none.zps")}).ToBuffer()),
              -1);
    EXPECT_EQ(Pushes(), (std::vector<int>{none[0] + 2, none[1] + 2}));
}

// What a command through the proxy answers is the proxy's answer: the voice
// effects that the handler passes it on to do not write over it.
TEST_F(VoiceFamily, RepliesThroughTheProxyAreTheProxysOwn) {
    zelmtest::CommandThreadScope commandThread;
    using testing_presets::Pack;
    ASSERT_EQ(SendStatus(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER,
                         [] {
                             const Bytes system = testing_presets::SystemBuffer();
                             Bytes b = Pack(3u, Crc32(system.data(), system.size()),
                                            static_cast<uint32_t>(system.size()), 0u);
                             b.insert(b.end(), system.begin(), system.end());
                             return b;
                         }()),
              0);
    const struct {
        const char* name;
        uint32_t code;
        Bytes cmd;
        uint32_t replySize;
        int32_t result;
        uint32_t replyAfter;
        Bytes reply;  // what the reply holds after the call, from its start
    } cases[] = {
        // {status, value} of (1, 2)'s parameter 10, then of one it lacks.
        {"PRESET_GET_PARAMETER", SL_CMD_ORVEXFX_PRESET_GET_PARAMETER,
         Pack(10u, int16_t{1}, int16_t{2}, 0u, 0u), 12, 0, 12, Pack(0, 1.0)},
        {"PRESET_GET_PARAMETER missing", SL_CMD_ORVEXFX_PRESET_GET_PARAMETER,
         Pack(99u, int16_t{1}, int16_t{2}, 0u, 0u), 12, -1, 12, Pack(-1, 0.0)},
        // {count, values}.
        {"PRESET_GET_PARAMETERS_ARRAY", SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY,
         Pack(2u, int16_t{1}, int16_t{2}, 0u, 0u, 0u, 10u, 11u), 20, 0, 20, Pack(2u, 1.0, 1.0)},
        // The header back with status -1 (the proxy has no modes to read
        // at), the parameter, the value size: never status 0 unread.
        {"GET_PARAM", EFFECT_CMD_GET_PARAM, Pack(0, 4u, 8u, 10u), 24, 0, 24, Pack(-1, 4u, 8u, 10u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alignas(8) uint8_t reply[32];
        memset(reply, 0, sizeof(reply));
        uint32_t replySize = c.replySize;
        EXPECT_EQ(Send(c.code, c.cmd, &replySize, reply), c.result);
        EXPECT_EQ(replySize, c.replyAfter);
        EXPECT_EQ(Bytes(reply, reply + c.reply.size()), c.reply);
    }
}

}  // namespace
}  // namespace OrvexFX
