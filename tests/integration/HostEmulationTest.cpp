// The library driven as the platform's hosts drive it: what each host
// concludes from every answer, and the reply-size rules of the commands
// whose answers hosts read.
#include <errno.h>

#include <cstring>
#include <map>

#include "EffectLibraryFixture.h"
#include "HostEmulator.h"

namespace zelmtest {
namespace {

using zelmfx::HostEmulator;
using zelmfx::HostPath;
using zelmfx::HostVerdict;

class HostEmulationTest : public EffectLibraryTest {
  protected:
    HostEmulator Host() const {
        return HostEmulator(m_lib,
                            {{"main", kAudioUuid},
                             {"voice", kVoiceUuid},
                             {"voice proxy", kVoiceProxyUuid},
                             {"stream type", kStreamTypeUuid}},
                            kAudioUuid, kPrimaryIo);
    }
    // The primary output's io handle at the host's platform level (no
    // ro.build.version.sdk: below 24), where session 0 is the master.
    static constexpr int32_t kPrimaryIo = 2;
    static void ExpectVerdicts(const HostPath& path,
                               const std::map<std::string, HostVerdict>& expected) {
        for (const auto& [step, verdict] : expected) {
            ASSERT_TRUE(path.Has(step)) << path.name << ": no step " << step;
            EXPECT_EQ(path.VerdictOf(step), verdict) << path.name << ": " << step << "\n"
                                                     << zelmfx::FormatHostPath(path);
        }
    }
};

TEST_F(HostEmulationTest, FactoryLoadsTheLibraryAndEveryDescriptor) {
    HostPath p = Host().FactoryLoad();
    EXPECT_TRUE(p.usable) << zelmfx::FormatHostPath(p);
}

TEST_F(HostEmulationTest, AudioServerChainsAsPostProcessingAndSessionEffect) {
    // Session 0 on the primary output is the master, as the audio server
    // makes it: no slave without a master.
    zplatform::StartLogCapture();
    HostPath post = Host().PostProcessing();
    EXPECT_FALSE(HasLine(zplatform::StopLogCapture(),
                         "Slave effect created while there is no global effect"));
    EXPECT_TRUE(post.usable) << zelmfx::FormatHostPath(post);
    ExpectVerdicts(post, {{"INIT", HostVerdict::Ok},
                          {"SET_CONFIG float 2 channels", HostVerdict::Ok},
                          {"SET_CONFIG with buffers", HostVerdict::Ok},
                          {"SET_DEVICE speaker", HostVerdict::Ok},
                          {"SET_AUDIO_MODE normal", HostVerdict::Ok},
                          {"ENABLE", HostVerdict::Ok},
                          {"SET_DEVICE wired headphones", HostVerdict::Ok},
                          {"SET_AUDIO_MODE in call", HostVerdict::Ok},
                          {"process after routing changes", HostVerdict::Ok},
                          {"DISABLE", HostVerdict::Ok},
                          {"process after DISABLE", HostVerdict::Ok},
                          {"RESET", HostVerdict::Ok},
                          {"release_effect", HostVerdict::Ok}});

    // Ten channels are refused; the host falls back to stereo float.
    HostPath session = Host().SessionEffect();
    EXPECT_TRUE(session.usable) << zelmfx::FormatHostPath(session);
    ExpectVerdicts(session, {{"SET_CONFIG float 10 channels", HostVerdict::InvalidState},
                             {"SET_CONFIG float 2 channels", HostVerdict::Ok},
                             {"process accumulating", HostVerdict::Ok},
                             {"RESET", HostVerdict::Ok}});
    EXPECT_FALSE(session.Has("SET_CONFIG 16-bit 2 channels"));
}

// Every method of the HAL wrapper in its call shape (a zeroed record where
// the wrapper hands one over), on the main effect and the two voice
// effects: what getConfig reads is what setConfig gave and goes back in
// setConfig, the reverse stream and the features are not supported, and
// the parameter methods are refusals, never a success.
TEST_F(HostEmulationTest, HalWrapperReadsEveryAnswerForWhatItIs) {
    const struct {
        const char* label;
        effect_uuid_t uuid;
        HostVerdict parameters;
    } types[] = {
        {"main", kAudioUuid, HostVerdict::InvalidArguments},  // no standard parameters
        // Values are doubles: the wrapper's 4-byte value does not fit.
        {"voice", kVoiceUuid, HostVerdict::InvalidState},
        {"voice proxy", kVoiceProxyUuid, HostVerdict::InvalidState},
    };
    for (const auto& type : types) {
        SCOPED_TRACE(type.label);
        HostPath hal =
            HostEmulator(m_lib, {{type.label, type.uuid}}, type.uuid, kPrimaryIo).HalMethods();
        EXPECT_TRUE(hal.usable) << zelmfx::FormatHostPath(hal);
        ExpectVerdicts(hal, {{"getDescriptor", HostVerdict::Ok},
                             {"init", HostVerdict::Ok},
                             {"setConfig", HostVerdict::Ok},
                             {"getConfig", HostVerdict::Ok},
                             {"setConfig with what getConfig read", HostVerdict::Ok},
                             {"enable", HostVerdict::Ok},
                             {"setDevice", HostVerdict::Ok},
                             {"setInputDevice", HostVerdict::Ok},
                             {"setAudioMode", HostVerdict::Ok},
                             {"setAudioSource", HostVerdict::Ok},
                             {"setConfigReverse", HostVerdict::NotSupported},
                             {"getConfigReverse", HostVerdict::NotSupported},
                             {"getSupportedAuxChannelsConfigs", HostVerdict::NotSupported},
                             {"getAuxChannelsConfig", HostVerdict::NotSupported},
                             {"setAuxChannelsConfig", HostVerdict::NotSupported},
                             {"offload", HostVerdict::NotSupported},
                             {"getParameter", type.parameters},
                             {"setParameter", type.parameters},
                             {"disable", HostVerdict::Ok},
                             {"reset", HostVerdict::Ok}});
        // Float stereo at 48 kHz, as setConfig gave it, not the zeroed record.
        for (const zelmfx::HostStep& step : hal.steps) {
            if (step.step == "getConfig") {
                EXPECT_EQ(step.detail, "returned 0, 48000 Hz, channels 0x3, format 5");
            }
        }
        // The descriptors have no volume flag, so no host sends SET_VOLUME.
        EXPECT_FALSE(hal.Has("setAndGetVolume"));
    }
}

// GET_CONFIG reports what the effect's formats hold: the default first,
// then the last configuration given, also a refused one.
TEST_F(HostEmulationTest, GetConfigReportsTheCurrentConfiguration) {
    // No SET_CONFIG has been sent to this effect yet, so the first read shows the defaults.
    effect_handle_t h = Create();
    effect_config_t read;
    uint32_t size = sizeof(read);
    // Zeroed so that a field the library failed to fill reads as 0 instead of stack leftovers; the
    // rate, channels and format expected below are all non-zero.
    std::memset(&read, 0, sizeof(read));
    ASSERT_EQ(Cmd(h, EFFECT_CMD_GET_CONFIG, 0, nullptr, &size, &read), 0);
    EXPECT_EQ(size, sizeof(effect_config_t));
    EXPECT_EQ(read.outputCfg.samplingRate, 48000u);
    EXPECT_EQ(read.outputCfg.channels, 0x3u);
    EXPECT_EQ(read.outputCfg.format, AUDIO_FORMAT_PCM_16_BIT);
    EXPECT_EQ(read.outputCfg.accessMode, EFFECT_BUFFER_ACCESS_WRITE);

    // 0x3 has two bits set, for two channels; 0x3ff has ten, the count the session path above sees
    // refused.
    for (uint32_t channels : {0x3u, 0x3ffu}) {  // accepted, then refused by the engine
        effect_config_t config =
            MakeConfig(AUDIO_FORMAT_PCM_FLOAT, channels, channels, EFFECT_BUFFER_ACCESS_ACCUMULATE);
        // Neither the return value nor this status is checked, because the second round is meant
        // to fail; what counts is the configuration read back.
        int32_t status = 0;
        uint32_t statusSize = sizeof(status);
        Cmd(h, EFFECT_CMD_SET_CONFIG, sizeof(config), &config, &statusSize, &status);
        // The size is both input and output, so it is set again before each read.
        size = sizeof(read);
        ASSERT_EQ(Cmd(h, EFFECT_CMD_GET_CONFIG, 0, nullptr, &size, &read), 0);
        // In the first round float and accumulate differ from the defaults, which proves the new
        // configuration replaced them. In the second round the channel mask alone changes, so
        // reading 0x3ff shows the refused one was kept.
        EXPECT_EQ(read.outputCfg.channels, channels);
        EXPECT_EQ(read.inputCfg.format, AUDIO_FORMAT_PCM_FLOAT);
        EXPECT_EQ(read.outputCfg.accessMode, EFFECT_BUFFER_ACCESS_ACCUMULATE);
    }
}

// Reply-size rules of the answers hosts read: each code with a reply that
// fits, one byte short, and none at all. Bytes past what an answer may
// write stay untouched.
TEST_F(HostEmulationTest, ReplySizeRules) {
    // One effect serves all rows, so a row must not leave it in a state that changes the answer of
    // a later one.
    effect_handle_t h = Create();
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t replySize;   // what the host offers
        // The command's own return value, separate from the status in the reply: SET_PARAM with 4
        // bytes of room returns 0 while its status says -EINVAL.
        int32_t ret;          // expected return
        uint32_t replyAfter;  // expected reply size after the call
        bool statusWritten;
        int32_t status;
    };
    const uint32_t cfg = sizeof(effect_config_t);
    // The pattern to keep: a command answering with a status returns 0 when the 4 bytes fit and
    // reports the error there; with less room (3, 2 or 0) the error becomes the return value and
    // the offered size stays as it was.
    const Case cases[] = {
        {"GET_CONFIG fits", EFFECT_CMD_GET_CONFIG, cfg, 0, cfg, false, 0},
        {"GET_CONFIG short", EFFECT_CMD_GET_CONFIG, cfg - 1, -EINVAL, cfg - 1, false, 0},
        {"GET_CONFIG_REVERSE", EFFECT_CMD_GET_CONFIG_REVERSE, cfg, -ENOSYS, cfg, false, 0},
        {"GET_FEATURE_SUPPORTED", EFFECT_CMD_GET_FEATURE_SUPPORTED_CONFIGS, 64, -ENOSYS, 64, false,
         0},
        {"GET_FEATURE_CONFIG", EFFECT_CMD_GET_FEATURE_CONFIG, 0, -ENOSYS, 0, false, 0},
        {"SET_PARAM status", EFFECT_CMD_SET_PARAM, 4, 0, 4, true, -EINVAL},
        {"SET_PARAM no room", EFFECT_CMD_SET_PARAM, 3, -EINVAL, 3, false, 0},
        {"SET_PARAM_DEFERRED", EFFECT_CMD_SET_PARAM_DEFERRED, 4, 0, 4, true, -EINVAL},
        {"OFFLOAD status", EFFECT_CMD_OFFLOAD, 4, 0, 4, true, -ENOSYS},
        {"OFFLOAD no room", EFFECT_CMD_OFFLOAD, 0, -ENOSYS, 0, false, 0},
        {"SET_CONFIG_REVERSE", EFFECT_CMD_SET_CONFIG_REVERSE, 4, 0, 4, true, -ENOSYS},
        {"SET_FEATURE_CONFIG", EFFECT_CMD_SET_FEATURE_CONFIG, 4, 0, 4, true, -ENOSYS},
        {"SET_FEATURE_CONFIG no room", EFFECT_CMD_SET_FEATURE_CONFIG, 2, -ENOSYS, 2, false, 0},
    };
    for (const Case& c : cases) {
        // The same 20 bytes go with each code: a 12-byte header, a 4-byte parameter and a 4-byte
        // value. SET_PARAM therefore gets a complete parameter, and its -EINVAL does not come from
        // a truncated command.
        alignas(8) uint8_t data[64] = {};
        effect_param_t header{0, 4, 4};
        std::memcpy(data, &header, sizeof(header));
        // Larger than the sizes offered, so a write past the offered size still lands in this
        // array and shows up as a changed 0xee byte.
        alignas(8) uint8_t reply[256];
        std::memset(reply, 0xee, sizeof(reply));
        uint32_t size = c.replySize;
        EXPECT_EQ(Cmd(h, c.code, 20, data, &size, reply), c.ret) << c.name;
        EXPECT_EQ(size, c.replyAfter) << c.name;
        if (c.statusWritten) {
            int32_t status;
            std::memcpy(&status, reply, sizeof(status));
            EXPECT_EQ(status, c.status) << c.name;
        }
        // A failed call may write nothing, so the scan then starts at byte 0, even for the short
        // GET_CONFIG whose size stays cfg - 1. After a status answer it starts at byte 4.
        uint32_t written = c.ret == 0 ? c.replyAfter : 0;
        for (size_t i = written; i < sizeof(reply); ++i)
            ASSERT_EQ(reply[i], 0xee) << c.name << " byte " << i;
    }
}

// GET_PARAM on the main effect, which has no standard parameters.
TEST_F(HostEmulationTest, GetParamAnswersInvalidArgumentInTheHeader) {
    effect_handle_t h = Create();
    struct Case {
        uint32_t psize;
        uint32_t cmdSize;
        uint32_t replySize;
        int32_t ret;
    };
    // The command needs 12 + psize bytes, the reply 12 + psize rounded up to 4. With psize 3 that
    // is 15 and 16, so both just fit; psize 0 is a bare header. For 0xffffffff, 32-bit rounding
    // wraps to 0 and 12 + psize wraps to 11, so a size check done in 32 bits would let it through.
    const Case cases[] = {
        {4, 16, 24, 0},        // the host's shape: the reply has room for a value too
        {3, 15, 16, 0},        // the parameter padded to 4 bytes
        {4, 15, 24, -EINVAL},  // the parameter does not fit in the command
        {4, 16, 15, -EINVAL},  // the reply cannot hold header and parameter
        {0, 12, 12, 0},       {0xffffffffu, 16, 64, -EINVAL},
    };
    for (const Case& c : cases) {
        alignas(4) uint8_t cmd[32] = {};
        // Sent with status 0 and vsize 4, so the -EINVAL and 0 expected back show that the header
        // was rewritten, not just echoed.
        effect_param_t header{0, c.psize, 4};
        std::memcpy(cmd, &header, sizeof(header));
        // The parameter bytes differ from the 0xee fill of the reply, so a copied parameter can be
        // told from an untouched one.
        std::memset(cmd + 12, 0x11, sizeof(cmd) - 12);
        alignas(4) uint8_t reply[64];
        std::memset(reply, 0xee, sizeof(reply));
        uint32_t size = c.replySize;
        ASSERT_EQ(Cmd(h, EFFECT_CMD_GET_PARAM, c.cmdSize, cmd, &size, reply), c.ret) << c.psize;
        // A refused call leaves the size alone and gives no header to read. Leaving here also
        // keeps the huge psize out of the rounding and the memcmp below.
        if (c.ret != 0) {
            EXPECT_EQ(size, c.replySize);
            continue;
        }
        // Psize 3 gives 6 / 4 * 4 = 4, psize 4 gives 7 / 4 * 4 = 4 and psize 0 gives 0, so the
        // reply size becomes 16, 16 and 12.
        const uint32_t padded = (c.psize + 3) / 4 * 4;
        EXPECT_EQ(size, 12 + padded);
        effect_param_t back;
        std::memcpy(&back, reply, sizeof(back));
        EXPECT_EQ(back.status, -EINVAL);
        EXPECT_EQ(back.psize, c.psize);
        EXPECT_EQ(back.vsize, 0u);
        // Compares psize bytes, not the padded length: for psize 3 the padding byte at offset 15
        // is left open, as the scan below starts at 16.
        EXPECT_EQ(std::memcmp(reply + 12, cmd + 12, c.psize), 0);
        // With 24 bytes offered, bytes 16 to 23 had room for a value; they must stay untouched
        // because vsize is 0.
        for (size_t i = 12 + padded; i < sizeof(reply); ++i)
            ASSERT_EQ(reply[i], 0xee) << i;
    }
    // A command size of 16 with null pointers for command, reply size and reply must be answered
    // with an error before any of them is read.
    EXPECT_EQ(Cmd(h, EFFECT_CMD_GET_PARAM, 16, nullptr, nullptr, nullptr), -EINVAL);
}

}  // namespace
}  // namespace zelmtest
