// The control and session commands of the main effect on a facade that
// records what the engine is told: force bypass, enable, volumes, device
// following and the session data for the companion application.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Shared/Utils/ByteIo.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "Shared/ZACommands/CZACommandDouble.h"
#include "Shared/ZelmCommands.h"
#include "support/CommandThread.h"
#include "unit/Cross/PresetSet/PresetFixtures.h"
#include "unit/Shared/ZelmEffects/FakeFacade.h"

namespace OrvexFX {
namespace {

using Bytes = std::vector<uint8_t>;
using testing_effects::FakeEngineEffect;
using testing_presets::Pack;

// The SET_FORCE_BYPASS record.
Bytes Bypass(int32_t io, int32_t session, const std::string& name, uint32_t userCase,
             uint32_t bypass) {
    Bytes b = Pack(io, session);
    Bytes field(128, 0);
    memcpy(field.data(), name.data(), std::min<size_t>(name.size(), 128));
    b.insert(b.end(), field.begin(), field.end());
    AppendLE(b, userCase);
    AppendLE(b, bypass);
    return b;
}

class ControlCommands : public ::testing::Test {
  protected:
    int32_t Send(uint32_t code, const Bytes& cmd, uint32_t* replySize = nullptr,
                 void* reply = nullptr) ZELM_REQUIRES_COMMAND_LOCK {
        return m_effect.Command(nullptr, code, static_cast<uint32_t>(cmd.size()),
                                cmd.empty() ? nullptr : const_cast<uint8_t*>(cmd.data()), replySize,
                                reply);
    }
    CIniFile m_conf;
    FakeEngineEffect m_effect{5, 13, &m_conf};
};

TEST_F(ControlCommands, ForceBypassTellsTheEngineOnlyWhenTheMaskTurnsZeroOrNonZero) {
    zelmtest::CommandThreadScope commandThread;
    // The engine hears "bypass" on the first user case and "stop" on the
    // last one cleared; user cases of 32 and more have no bit.
    const struct {
        uint32_t userCase;
        bool bypass;
        size_t told;  // engine calls so far
        uint32_t mask;
    } steps[] = {
        {3, true, 1, 0x8},   {5, true, 1, 0x28}, {3, false, 1, 0x20},
        {32, true, 1, 0x20}, {5, false, 2, 0},   {5, false, 2, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.userCase);
        EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Bypass(0, 0, "eq", s.userCase, s.bypass)),
                  0);
        EXPECT_EQ(m_effect.fake->bypasses.size(), s.told);
        auto it = m_effect.GetForceBypassMap().find("eq");
        EXPECT_EQ(it == m_effect.GetForceBypassMap().end() ? 0u : it->second, s.mask);
    }
    EXPECT_EQ(m_effect.fake->bypasses,
              (std::vector<std::pair<std::string, bool>>{{"eq", true}, {"eq", false}}));
}

TEST_F(ControlCommands, ForceBypassReachesTheEffectsItNamesAndRefusesWhatItCannotRead) {
    zelmtest::CommandThreadScope commandThread;
    // The effect is io 13, session 5; 0 stands for any.
    const struct {
        int32_t io, session;
        bool reaches;
    } targets[] = {{0, 0, true},  {13, 0, true}, {0, 5, true},  {13, 5, true},
                   {7, 0, false}, {0, 6, false}, {13, 6, false}};
    for (const auto& t : targets) {
        SCOPED_TRACE(std::to_string(t.io) + "/" + std::to_string(t.session));
        EXPECT_EQ(m_effect.IsMatching(t.io, t.session), t.reaches);
        EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Bypass(t.io, t.session, "", 4, 1)), 0);
        EXPECT_EQ(m_effect.GetForceBypassMap().count(""), t.reaches ? 1u : 0u);
        EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Bypass(0, 0, "", 4, 0)), 0);
    }
    // A name that fills its 128-byte field has no terminator; a short record.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Bypass(0, 0, std::string(128, 'a'), 1, 1)), -1);
    Bytes shortRecord = Bypass(0, 0, "eq", 1, 1);
    shortRecord.pop_back();
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, shortRecord), -1);
    EXPECT_TRUE(m_effect.GetForceBypassMap().empty());
}

TEST_F(ControlCommands, ForceBypassKeepsABoundedNumberOfNames) {
    zelmtest::CommandThreadScope commandThread;
    const size_t cap = ZelmEffectInterface::kMaxForceBypassNames;
    for (size_t i = 0; i < cap; ++i)
        ASSERT_EQ(Send(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Bypass(0, 0, std::to_string(i), 1, 1)), 0);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Bypass(0, 0, "one more", 1, 1)), -1);
    // Clearing a name it does not hold adds nothing; a held name still changes.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Bypass(0, 0, "one more", 1, 0)), 0);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Bypass(0, 0, "0", 2, 1)), 0);
    EXPECT_EQ(m_effect.GetForceBypassMap().size(), cap);
    // A name let go makes room.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Bypass(0, 0, "1", 1, 0)), 0);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Bypass(0, 0, "one more", 1, 1)), 0);
}

TEST_F(ControlCommands, EnableNamesAreReadWithinTheCommand) {
    zelmtest::CommandThreadScope commandThread;
    const char unterminated[3] = {'e', 'q', 'x'};
    EXPECT_EQ(m_effect.Command(nullptr, SL_CMD_EFFECT_ENABLE, 2, const_cast<char*>(unterminated),
                               nullptr, nullptr),
              0);
    EXPECT_TRUE(m_effect.fake->IsEnabled("eq"));
    EXPECT_EQ(Send(SL_CMD_EFFECT_ENABLE, {}), 0);  // no data: the whole engine
    EXPECT_TRUE(m_effect.fake->IsEnabled(""));
    EXPECT_EQ(Send(SL_CMD_EFFECT_DISABLE, Pack('e', 'q', '\0')), 0);
    EXPECT_FALSE(m_effect.fake->IsEnabled("eq"));

    // Any algorithm enabled: a one-byte reply only.
    m_effect.fake->names = {"", "eq"};
    uint8_t reply[4] = {9, 9, 9, 9};
    uint32_t replySize = 4;
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_IS_ANY_ALG_ENABLED, {}, &replySize, reply), 0);
    EXPECT_EQ(reply[0], 9);
    replySize = 1;
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_IS_ANY_ALG_ENABLED, {}, &replySize, reply), 0);
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(Send(SL_CMD_EFFECT_ENABLE, Pack('e', 'q', '\0')), 0);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_IS_ANY_ALG_ENABLED, {}, &replySize, reply), 0);
    EXPECT_EQ(reply[0], 1);

    // Smoothing: a 16-bit flag.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SMOOTHING, Pack(uint16_t{1})), 0);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SMOOTHING, Pack(uint8_t{1})), -1);
    EXPECT_EQ(m_effect.fake->smoothing, std::vector<bool>{true});
}

TEST_F(ControlCommands, VolumesReachTheEngineOnlyWhenFinite) {
    zelmtest::CommandThreadScope commandThread;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double gain;
        int32_t result;
    } system[] = {{-12.5, 0}, {nan, -1}, {inf, -1}, {-inf, -1}};
    for (const auto& c : system) {
        SCOPED_TRACE(c.gain);
        int32_t status = 99;
        uint32_t replySize = 4;
        EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SYSTEM_VOLUME, CZACommandDouble(c.gain).ToBuffer(),
                       &replySize, &status),
                  c.result);
        EXPECT_EQ(status, c.result);
    }
    EXPECT_EQ(m_effect.fake->volumes, std::vector<double>{-12.5});

    // Source metadata: the loudest finite track volume, in dB; the record's
    // volume is a double at offset 12 of 20 bytes.
    auto tracks = [](std::vector<double> volumes) ZELM_REQUIRES_COMMAND_LOCK {
        Bytes b = Pack(static_cast<uint32_t>(volumes.size()));
        for (double v : volumes) {
            Bytes record = Pack(1u, 2u, 3u, v);
            b.insert(b.end(), record.begin(), record.end());
        }
        return b;
    };
    m_effect.fake->volumes.clear();
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SOURCE_METADATA, tracks({0.5})), 0);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SOURCE_METADATA, tracks({0.0, 0.0})), 0);  // not told
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SOURCE_METADATA, tracks({})), 0);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SOURCE_METADATA, tracks({inf, 0.25, nan})), 0);
    ASSERT_EQ(m_effect.fake->volumes.size(), 2u);
    EXPECT_NEAR(m_effect.fake->volumes[0], -6.0206, 1e-4);
    EXPECT_NEAR(m_effect.fake->volumes[1], -12.0412, 1e-4);
    EXPECT_NEAR(m_effect.GetSystemVolumeGain(), -12.0412, 1e-4);
    // 4 + 20n in 32 bits: n = 0x0CCCCCCD makes 4 + 20n wrap to 8.
    Bytes wraps = Pack(0x0CCCCCCDu, 0u);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SOURCE_METADATA, wraps), -1);
    Bytes cut = tracks({0.5});
    cut.pop_back();
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SOURCE_METADATA, cut), -1);
    EXPECT_EQ(m_effect.fake->volumes.size(), 2u);
}

TEST_F(ControlCommands, SessionCommandsAnswerWhatTheyDid) {
    zelmtest::CommandThreadScope commandThread;
    // Active pids go to the client pipe's queue (no pipe open: dropped
    // there): 0 with a status reply. 4 + 4n in 64 bits.
    const struct {
        Bytes cmd;
        int32_t result;
    } pids[] = {
        {Pack(2u, 100u, 101u), 0}, {Pack(0u), 0},           {Pack(2u, 100u), -1},
        {Pack(0x40000000u), -1},   {Pack(0xFFFFFFFFu), -1}, {Bytes{1, 0}, -1},
    };
    for (const auto& c : pids) {
        SCOPED_TRACE(c.cmd.size());
        int32_t status = 99;
        uint32_t replySize = 4;
        EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_ACTIVE_PIDS, c.cmd, &replySize, &status), c.result);
        EXPECT_EQ(status, c.result);
    }
    // Sense data (version 1: records of 4 integers).
    const Bytes one = Pack(1u, 1u, 10, 20, 30, 40);
    uint8_t reply[64];
    uint32_t replySize = sizeof(reply);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA, one, &replySize, reply), 0);
    EXPECT_EQ(Bytes(reply, reply + replySize), one);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA, Pack(1u, 2u, 10, 20, 30, 40)), -1);

    // The extended form: {0, L, 0, message}; every refusal that the reply
    // can hold writes -22 into it.
    replySize = sizeof(reply);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX, one, &replySize, reply), 0);
    EXPECT_EQ(replySize, 12 + one.size());
    EXPECT_EQ(Bytes(reply, reply + 12), Pack(0, static_cast<uint32_t>(one.size()), 0u));
    EXPECT_EQ(Bytes(reply + 12, reply + replySize), one);
    const struct {
        Bytes cmd;
        uint32_t replySize;
    } refusals[] = {{Pack(1u), 64}, {Pack(1u, 2u), 64}, {one, 12 + 23}, {one, 4}};
    for (const auto& r : refusals) {
        int32_t status = 0;
        memset(reply, 0, sizeof(reply));
        replySize = r.replySize;
        EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX, r.cmd, &replySize, reply), -22);
        memcpy(&status, reply, 4);
        EXPECT_EQ(status, -22);
        EXPECT_EQ(replySize, 4u);
    }

    // Accepted and changing nothing: exactly 4 bytes.
    for (uint32_t code : {SL_CMD_ORVEXFX_SET_IO_INFO, SL_CMD_ORVEXFX_SET_PRESET_SELECTOR_INDEX}) {
        EXPECT_EQ(Send(code, Pack(1u)), 0);
        EXPECT_EQ(Send(code, Pack(1u, 2u)), -1);
    }
    // The client pipe: a path that is no FIFO is refused; close needs 4 bytes.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_OPEN_CLIENT_PIPE, Pack('/', 'n', 'o', 'n', 'e', '\0')), -1);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_OPEN_CLIENT_PIPE, Pack('/', 'n', '\0')), -22);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_CLOSE_CLIENT_PIPE, Pack(0u)), 0);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_CLOSE_CLIENT_PIPE, {}), -22);
    EXPECT_EQ(m_effect.EffectSlCmdGetSessionData(0, nullptr, nullptr, nullptr), 0);
}

TEST_F(ControlCommands, DeviceFollowingOnAndOff) {
    zelmtest::CommandThreadScope commandThread;
    m_effect.SetPresetSet(testing_presets::MakeStandardSet());
    ASSERT_EQ(m_effect.SetActive(1, 2, false), 0);
    auto om = [&]() ZELM_REQUIRES_COMMAND_LOCK {
        int32_t o = 0, s = 0, u = 0;
        m_effect.GetActive(o, s, u);
        return o;
    };
    auto device = [&](uint32_t d)
                      ZELM_REQUIRES_COMMAND_LOCK { return Send(EFFECT_CMD_SET_DEVICE, Pack(d)); };
    // Following: headphones (0x8) select output mode 2.
    EXPECT_EQ(device(0x8), 0);
    EXPECT_EQ(om(), 2);
    EXPECT_EQ(m_effect.GetDevice(), 0x8u);
    // Off: the device is recorded only.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_AF_DEVICE_DISABLE, {}), 0);
    EXPECT_FALSE(m_effect.IsDeviceFromAF());
    EXPECT_EQ(device(0x2), 0);
    EXPECT_EQ(om(), 2);
    EXPECT_EQ(m_effect.GetDevice(), 0x8u);
    EXPECT_EQ(m_effect.GetAFDevice(), 0x2);
    // On again: back to the recorded device's mode.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_AF_DEVICE_ENABLE, {}), 0);
    EXPECT_TRUE(m_effect.IsDeviceFromAF());
    EXPECT_EQ(om(), 1);
    EXPECT_EQ(m_effect.GetDevice(), 0x2u);

    // Custom output modes redirect a system mode: {u16 om; u16 value}.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_CUSTOM_OUTPUT_MODE, Pack(uint16_t{1}, uint16_t{2})), 0);
    EXPECT_EQ(m_effect.GetCustomOutputMode(), (std::map<uint32_t, uint32_t>{{1, 2}}));
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_CUSTOM_OUTPUT_MODE, Pack(uint16_t{1})), -22);
}

TEST_F(ControlCommands, LogConfigurationReachesTheEngineOnReload) {
    // ReloadConfFile re-reads the source (no file in a test process: the
    // stored text) and applies its log sections, to the engine too.
    const std::string text = "[OrvexLogTag]\nZELM_TEST_TAG=3\n";
    ASSERT_TRUE(ConfFileLocator::AppendMemoryText(text.data(), text.size()));
    EXPECT_EQ(m_effect.ReloadConfFile(), 0);
    EXPECT_EQ(m_effect.fake->levels, (std::map<std::string, uint32_t>{{"ZELM_TEST_TAG", 3}}));
    // While no file is in use the engine also gets it at creation.
    FakeEngineEffect other(6, 13, &m_conf);
    other.ApplyLogConfIfDefault();
    EXPECT_EQ(other.fake->levels.count("ZELM_TEST_TAG"), 1u);
    ConfFileLocator::ClearMemoryText();
    m_effect.ReloadConfFile();
}

}  // namespace
}  // namespace OrvexFX
