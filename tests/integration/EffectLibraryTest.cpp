// The library as the audio server sees it: the record, the descriptors,
// creation and release, the command interface and malformed blocks.
#include <string.h>

#include <cmath>

#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

// Calls the library through the function pointers of its record and of its handles, then checks
// return codes, reply buffers and log lines. The fixture loads the library before each test;
// Create remembers every handle so that TearDown can release it, which means a test that releases
// one itself has to take it off that list. Refused commands return -1, and several tests plant a
// marker value in a status or reply to prove that nothing was written there.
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
        // Filled with a non-zero pattern so that a field the library fails to set shows up: unset
        // flags would read 0x7f7f7f7f, not the expected 0.
        memset(&d, 0x7f, sizeof(d));
        ASSERT_EQ(m_lib->get_descriptor(&c.uuid, &d), 0) << c.name;
        EXPECT_EQ(memcmp(&d.type, &kTypeUuid, sizeof(kTypeUuid)), 0);
        EXPECT_EQ(memcmp(&d.uuid, &c.uuid, sizeof(c.uuid)), 0);
        EXPECT_EQ(d.apiVersion, 0x00020000u);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.cpuLoad, c.cpu);
        EXPECT_EQ(d.memoryUsage, c.memory);
        EXPECT_STREQ(d.implementor, "Orvex Audio ltd.");
        // The length is bounded by the array, so a name without a terminator cannot be read past
        // its end.
        std::string name(d.name, strnlen(d.name, sizeof(d.name)));
        EXPECT_LE(name.size(), 62u) << name;
        std::string prefix = std::string(c.name) + " \"1.545.0.0\" ";
        EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
    }
}

TEST_F(EffectLibraryTest, UnknownAndNullDescriptorRequestsFail) {
    effect_descriptor_t d;
    EXPECT_EQ(m_lib->get_descriptor(&kNullUuid, &d), -1);
    // The type UUID is shared by all four effects, so it does not select one of them.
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
    // None of the refused calls that were given &h may have stored a handle in it.
    EXPECT_EQ(h, nullptr);
}

TEST_F(EffectLibraryTest, CreatedEffectDescribesItselfWithThePlainName) {
    effect_handle_t h = Create(0, 13);
    ASSERT_NE(h, nullptr);
    ASSERT_NE((*h)->process, nullptr);
    ASSERT_NE((*h)->process_reverse, nullptr);
    effect_descriptor_t d;
    ASSERT_EQ((*h)->get_descriptor(h, &d), 0);
    // Here the name is exact, without the version text that the library's own get_descriptor
    // appends.
    EXPECT_STREQ(d.name, "ZelmAudioFX-A9");
    EXPECT_EQ((*h)->get_descriptor(h, nullptr), -1);
    EXPECT_EQ((*h)->get_descriptor(nullptr, &d), -1);
    EXPECT_EQ(m_lib->release_effect(h), 0);
    // The handle was released directly to check the result, so the list is emptied to keep
    // TearDown from releasing it again.
    m_effects.clear();
}

// Released handles and handles the library never made are looked up, not
// dereferenced: release ignores them, commands answer as for a null handle.
TEST_F(EffectLibraryTest, ReleasedAndForeignHandlesAreRefused) {
    effect_handle_t live = Create();
    effect_handle_t gone = Create();
    // Taken from the live handle, so that no call below has to read the table out of gone or
    // foreign.
    const effect_interface_s* itfe = *live;
    Release(gone);
    // Looks like a handle; its effect pointer would crash if followed.
    struct {
        // The table pointer comes first, as in a real handle, so reading it gives no hint that the
        // handle is forged.
        const effect_interface_s* itfe;
        void* effect;
    } forged{itfe, nullptr};
    auto* foreign = reinterpret_cast<effect_handle_t>(&forged);

    zplatform::StartLogCapture();
    EXPECT_EQ(m_lib->release_effect(gone), 0);
    EXPECT_EQ(m_lib->release_effect(foreign), 0);
    // Through the table of the live handle: the caller holds no other.
    int32_t status = 99;
    for (effect_handle_t h : {gone, foreign}) {
        // Set anew for each handle, since the command receives it by pointer and could change it.
        uint32_t replySize = sizeof(status);
        EXPECT_EQ(itfe->command(h, EFFECT_CMD_ENABLE, 0, nullptr, &replySize, &status), -1);
        EXPECT_EQ(CmdTo(itfe, h, EFFECT_CMD_RESET), -1);
    }
    auto lines = zplatform::StopLogCapture();
    EXPECT_EQ(status, 99);
    // Matches only the beginning of a line, so any text after the prefix does not matter.
    auto count = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const zplatform::LogLine& l) {
            return l.text.rfind(prefix, 0) == 0;
        });
    };
    EXPECT_EQ(count("CEffectsManager::EffectRelease unknown handle"), 2);
    // Two handles with two commands each make four lines; the two releases above account for the
    // other count.
    EXPECT_EQ(count("CEffectsManager::Command is NULL or uninitialized!"), 4);
    // The live effect is untouched.
    EXPECT_EQ(StatusCmd(live, EFFECT_CMD_ENABLE, 0, nullptr, &status), 0);
    EXPECT_EQ(status, 0);
}

TEST_F(EffectLibraryTest, StatusRepliesFollowTheReplySize) {
    effect_handle_t h = Create();
    int32_t status = 7;
    EXPECT_EQ(StatusCmd(h, EFFECT_CMD_INIT, 0, nullptr, &status), 0);
    EXPECT_EQ(status, 0);

    // A reply too small for a status is left alone.
    uint32_t smallReply = 2;
    int32_t untouched = 0x5a5a5a5a;
    // The size 2 cannot hold a 4-byte status, yet the command itself still succeeds; only the
    // reply is skipped.
    EXPECT_EQ(Cmd(h, EFFECT_CMD_ENABLE, 0, nullptr, &smallReply, &untouched), 0);
    EXPECT_EQ(untouched, 0x5a5a5a5a);
    EXPECT_EQ(smallReply, 2u);

    // Hosts send these without any reply at all.
    uint32_t device = AUDIO_DEVICE_OUT_SPEAKER;
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_DEVICE, sizeof(device), &device), 0);
    int32_t mode = AUDIO_MODE_NORMAL;
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_AUDIO_MODE, sizeof(mode), &mode), 0);
    EXPECT_EQ(Cmd(h, EFFECT_CMD_RESET), 0);
    // Two bytes are less than the 4-byte device. The next call has the right size but no data, and
    // either fault is enough for a refusal.
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_DEVICE, 2, &device), -1);
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_AUDIO_MODE, sizeof(mode), nullptr), -1);
}

TEST_F(EffectLibraryTest, CommandsWithoutHandlersAndRefusals) {
    effect_handle_t h = Create();
    uint32_t volume[2] = {1 << 24, 1 << 24};
    uint32_t replySize = sizeof(volume);
    // The block is well formed, with unity gain in 8.24 fixed point for both channels, so the -1
    // refuses the command itself and not its size.
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_VOLUME, sizeof(volume), volume, &replySize, volume), -1);

    uint8_t reply[64];
    memset(reply, 0xee, sizeof(reply));
    // Unlike the volume command, codes without a handler answer 0 and leave both the reply and its
    // size as they were.
    for (uint32_t code : {7u, 13u, 19u, 0x1000Bu, 0x1003Eu, 0x7fffu, 0x30000u}) {
        uint32_t size = sizeof(reply);
        uint8_t data[16] = {};
        EXPECT_EQ(Cmd(h, code, sizeof(data), data, &size, reply), 0) << std::hex << code;
        EXPECT_EQ(size, sizeof(reply));
    }
    // One pass after the loop covers all seven codes, because the reply is never refilled between
    // them.
    for (uint8_t b : reply)
        ASSERT_EQ(b, 0xee);
    // A null target is refused for this code even through a live effect's table.
    EXPECT_EQ(CmdTo(*h, nullptr, EFFECT_CMD_INIT), -1);
}

TEST_F(EffectLibraryTest, SetConfigChecksSizesAndReportsNoEngine) {
    effect_handle_t h = Create();
    effect_config_t config = MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 3, 3, EFFECT_BUFFER_ACCESS_WRITE);
    int32_t status = 99;
    // The reply size has to be exactly 4 here: 8 is refused although it has room for the status,
    // and the 99 stays in place.
    uint32_t replySize = 8;
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_CONFIG, sizeof(config), &config, &replySize, &status), -1);
    EXPECT_EQ(status, 99);
    replySize = 4;
    // One byte short of the structure is already refused.
    EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_CONFIG, sizeof(config) - 1, &config, &replySize, &status), -1);
    // In contrast to the device and audio mode commands, this one requires a reply.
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
    // The audio thread only counts; the next command says it, once.
    EXPECT_TRUE(zplatform::StopLogCapture().empty());
    // A new capture starts after the silent one, so the lines found below can come only from the
    // two commands.
    zplatform::StartLogCapture();
    Cmd(h, EFFECT_CMD_ENABLE);
    // Sent a second time to show that the first command used up the pending report; repeating it
    // would make the count below 2.
    Cmd(h, EFFECT_CMD_ENABLE);
    auto lines = zplatform::StopLogCapture();
    EXPECT_TRUE(HasLineStarting(lines, "Shared/CEffectsManager.cpp:"));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const zplatform::LogLine& l) {
                                return l.text == "ZelmAudio_process ERROR : pContext == NULL";
                            }),
              1);
}

}  // namespace
}  // namespace zelmtest
