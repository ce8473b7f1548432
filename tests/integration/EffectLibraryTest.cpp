// The library as the audio server sees it: the record, the descriptors,
// creation and release, the command interface and the copy path.
#include <string.h>

#include <cmath>

#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

TEST_F(EffectLibraryTest, RecordIdentifiesTheLibrary) {
    EXPECT_EQ(m_lib->tag, 0x41454C54u);
    EXPECT_EQ(m_lib->version, 0x00030000u);
    EXPECT_STREQ(m_lib->name, "ZelmAudio");
    EXPECT_STREQ(m_lib->implementor, "Orvex Audio ltd.");
    EXPECT_NE(m_lib->create_effect, nullptr);
    EXPECT_NE(m_lib->release_effect, nullptr);
    EXPECT_NE(m_lib->get_descriptor, nullptr);
}

TEST_F(EffectLibraryTest, DescriptorsCarryVersionTextCutAt62) {
    struct Case {
        effect_uuid_t uuid;
        const char* name;
        uint32_t flags;
        uint16_t cpu;
        uint16_t memory;
    } cases[] = {
        {kStreamTypeUuid, "ZelmAudioFX-A9", 0x00000000, 50, 10},
        {kAudioUuid, "ZelmAudioFX-A9", 0x00040208, 50, 10},
        {kVoiceUuid, "ZelmVoice3", 0x00140203, 0, 0},
        {kVoiceProxyUuid, "ZelmVoice3Proxy", 0x00000000, 0, 0},
    };
    for (const Case& c : cases) {
        effect_descriptor_t d;
        memset(&d, 0x7f, sizeof(d));
        ASSERT_EQ(m_lib->get_descriptor(&c.uuid, &d), 0) << c.name;
        EXPECT_EQ(memcmp(&d.type, &kTypeUuid, sizeof(kTypeUuid)), 0);
        EXPECT_EQ(memcmp(&d.uuid, &c.uuid, sizeof(c.uuid)), 0);
        EXPECT_EQ(d.apiVersion, 0x00020000u);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.cpuLoad, c.cpu);
        EXPECT_EQ(d.memoryUsage, c.memory);
        EXPECT_STREQ(d.implementor, "Orvex Audio ltd.");
        std::string name(d.name, strnlen(d.name, sizeof(d.name)));
        EXPECT_LE(name.size(), 62u) << name;
        std::string prefix = std::string(c.name) + " \"1.545.0.0\" ";
        EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
    }
}

TEST_F(EffectLibraryTest, UnknownAndNullDescriptorRequestsFail) {
    effect_descriptor_t d;
    EXPECT_EQ(m_lib->get_descriptor(&kNullUuid, &d), -1);
    EXPECT_EQ(m_lib->get_descriptor(&kTypeUuid, &d), -1);
    EXPECT_EQ(m_lib->get_descriptor(nullptr, &d), -1);
    EXPECT_EQ(m_lib->get_descriptor(&kAudioUuid, nullptr), -1);
}

TEST_F(EffectLibraryTest, OnlyImplementationUuidsCreateEffects) {
    effect_handle_t h = nullptr;
    EXPECT_EQ(m_lib->create_effect(&kTypeUuid, 0, 13, &h), -1);
    EXPECT_EQ(m_lib->create_effect(&kNullUuid, 0, 13, &h), -1);
    EXPECT_EQ(m_lib->create_effect(nullptr, 0, 13, &h), -1);
    EXPECT_EQ(m_lib->create_effect(&kAudioUuid, 0, 13, nullptr), -1);
    EXPECT_EQ(h, nullptr);
}

TEST_F(EffectLibraryTest, CreatedEffectDescribesItselfWithThePlainName) {
    effect_handle_t h = Create(0, 13);
    ASSERT_NE(h, nullptr);
    ASSERT_NE((*h)->process, nullptr);
    ASSERT_NE((*h)->process_reverse, nullptr);
    effect_descriptor_t d;
    ASSERT_EQ((*h)->get_descriptor(h, &d), 0);
    EXPECT_STREQ(d.name, "ZelmAudioFX-A9");
    EXPECT_EQ((*h)->get_descriptor(h, nullptr), -1);
    EXPECT_EQ((*h)->get_descriptor(nullptr, &d), -1);
    EXPECT_EQ(m_lib->release_effect(h), 0);
    m_effects.clear();
}

TEST_F(EffectLibraryTest, StatusRepliesFollowTheReplySize) {
    effect_handle_t h = Create();
    int32_t status = 7;
    EXPECT_EQ(StatusCmd(h, EFFECT_CMD_INIT, 0, nullptr, &status), 0);
    EXPECT_EQ(status, 0);

    // A reply too small for a status is left alone.
    uint32_t smallReply = 2;
    int32_t untouched = 0x5a5a5a5a;
    EXPECT_EQ(Cmd(h, EFFECT_CMD_ENABLE, 0, nullptr, &smallReply, &untouched), 0);
    EXPECT_EQ(untouched, 0x5a5a5a5a);
    EXPECT_EQ(smallReply, 2u);

    // Hosts send these without any reply at all.
    uint32_t device = AUDIO_DEVICE_OUT_SPEAKER;
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_DEVICE, sizeof(device), &device), 0);
    int32_t mode = AUDIO_MODE_NORMAL;
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_AUDIO_MODE, sizeof(mode), &mode), 0);
    EXPECT_EQ(Cmd(h, EFFECT_CMD_RESET), 0);
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_DEVICE, 2, &device), -1);
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_AUDIO_MODE, sizeof(mode), nullptr), -1);
}

TEST_F(EffectLibraryTest, CommandsWithoutHandlersAndRefusals) {
    effect_handle_t h = Create();
    uint32_t volume[2] = {1 << 24, 1 << 24};
    uint32_t replySize = sizeof(volume);
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_VOLUME, sizeof(volume), volume, &replySize, volume), -1);

    uint8_t reply[64];
    memset(reply, 0xee, sizeof(reply));
    for (uint32_t code : {7u, 13u, 19u, 0x1000Bu, 0x1003Eu, 0x7fffu, 0x30000u}) {
        uint32_t size = sizeof(reply);
        uint8_t data[16] = {};
        EXPECT_EQ(Cmd(h, code, sizeof(data), data, &size, reply), 0) << std::hex << code;
        EXPECT_EQ(size, sizeof(reply));
    }
    for (uint8_t b : reply)
        ASSERT_EQ(b, 0xee);
    EXPECT_EQ(CmdTo(*h, nullptr, EFFECT_CMD_INIT), -1);
}

TEST_F(EffectLibraryTest, SetConfigChecksSizesAndReportsNoEngine) {
    effect_handle_t h = Create();
    effect_config_t config = MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 3, 3, EFFECT_BUFFER_ACCESS_WRITE);
    int32_t status = 99;
    uint32_t replySize = 8;
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_CONFIG, sizeof(config), &config, &replySize, &status), -1);
    EXPECT_EQ(status, 99);
    replySize = 4;
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_CONFIG, sizeof(config) - 1, &config, &replySize, &status), -1);
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_CONFIG, sizeof(config), &config, nullptr, nullptr), -1);
}

TEST_F(EffectLibraryTest, NullHandlesAreRefused) {
    int16_t samples[4] = {};
    audio_buffer_t in{2, {samples}};
    audio_buffer_t out{2, {samples}};
    effect_handle_t h = Create();
    zplatform::StartLogCapture();
    EXPECT_EQ((*h)->process(nullptr, &in, &out), -1);
    EXPECT_EQ((*h)->process_reverse(nullptr, &in, &out), -1);
    auto lines = zplatform::StopLogCapture();
    EXPECT_TRUE(HasLineStarting(lines, "Shared/CEffectsManager.cpp:"));
    EXPECT_TRUE(HasLine(lines, "ZelmAudio_process ERROR : pContext == NULL"));
}

// ---- The copy path: an effect without an engine ----

struct CopyCase {
    const char* name;
    uint8_t format;
    uint32_t inChannels;
    uint32_t outChannels;
};

class CopyPathTest : public EffectLibraryTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyPathTest, CopiesWithoutReadingPastTheInput) {
    const CopyCase& c = GetParam();
    effect_handle_t h = Create();
    SetConfig(h, MakeConfig(c.format, c.inChannels, c.outChannels, EFFECT_BUFFER_ACCESS_WRITE));
    const size_t frames = 96;
    const size_t sample = c.format == AUDIO_FORMAT_PCM_16_BIT ? 2 : 4;
    size_t inCh = static_cast<size_t>(__builtin_popcount(c.inChannels));
    size_t outCh = static_cast<size_t>(__builtin_popcount(c.outChannels));
    // Exactly sized heap buffers, so that any over-read is caught.
    std::vector<uint8_t> inBytes(frames * inCh * sample);
    for (size_t i = 0; i < inBytes.size(); ++i)
        inBytes[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> outBytes(frames * outCh * sample, 0xcc);
    audio_buffer_t in{frames, {inBytes.data()}};
    audio_buffer_t out{frames, {outBytes.data()}};
    EXPECT_EQ((*h)->process(h, &in, &out), 0);
    size_t copied = std::min(inBytes.size(), outBytes.size());
    EXPECT_EQ(memcmp(outBytes.data(), inBytes.data(), copied), 0);
    for (size_t i = copied; i < outBytes.size(); ++i)
        ASSERT_EQ(outBytes[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CopyPathTest,
    ::testing::Values(CopyCase{"pcm16_stereo", AUDIO_FORMAT_PCM_16_BIT, 0x3, 0x3},
                      CopyCase{"float_stereo", AUDIO_FORMAT_PCM_FLOAT, 0x3, 0x3},
                      CopyCase{"pcm16_mono_to_stereo", AUDIO_FORMAT_PCM_16_BIT, 0x1, 0x3},
                      CopyCase{"float_8ch", AUDIO_FORMAT_PCM_FLOAT, 0xff, 0xff}),
    [](const ::testing::TestParamInfo<CopyCase>& p) { return std::string(p.param.name); });

TEST_F(EffectLibraryTest, AccumulateSaturates16Bit) {
    effect_handle_t h = Create();
    SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_ACCUMULATE));
    std::vector<int16_t> in = {10000, -10000, 100, -100};
    std::vector<int16_t> out = {30000, -30000, 200, -200};
    audio_buffer_t inBuf{2, {in.data()}};
    audio_buffer_t outBuf{2, {out.data()}};
    EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
    EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768, 300, -300}));
    EXPECT_EQ(in, (std::vector<int16_t>{10000, -10000, 100, -100}));

    // In place there is nothing to add to: the block is processed as is.
    audio_buffer_t inPlace{2, {in.data()}};
    EXPECT_EQ((*h)->process(h, &inPlace, &inPlace), 0);
    EXPECT_EQ(in, (std::vector<int16_t>{10000, -10000, 100, -100}));
}

TEST_F(EffectLibraryTest, ForgedFrameCountInConfigurationIsHarmless) {
    effect_handle_t h = Create();
    effect_config_t config =
        MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_ACCUMULATE);
    config.outputCfg.buffer.frameCount = SIZE_MAX / 4;
    SetConfig(h, config);
    std::vector<int16_t> in = {1, 2};
    std::vector<int16_t> out = {3, 4};
    audio_buffer_t inBuf{1, {in.data()}};
    audio_buffer_t outBuf{1, {out.data()}};
    EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
    EXPECT_EQ(out, (std::vector<int16_t>{4, 6}));
}

TEST_F(EffectLibraryTest, AccumulateAddsFloatSamples) {
    effect_handle_t h = Create();
    SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_FLOAT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_ACCUMULATE));
    std::vector<float> in = {0.25f, -0.5f, 0.75f, 1.0f};
    std::vector<float> out = {0.5f, 0.25f, 0.5f, 0.5f};
    audio_buffer_t inBuf{2, {in.data()}};
    audio_buffer_t outBuf{2, {out.data()}};
    (*h)->process(h, &inBuf, &outBuf);
    EXPECT_EQ(out, (std::vector<float>{0.75f, -0.25f, 1.25f, 1.5f}));
}

}  // namespace
}  // namespace zelmtest
