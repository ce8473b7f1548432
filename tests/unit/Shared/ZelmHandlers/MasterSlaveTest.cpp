// The master and its slaves under the main effects' handler: which commands
// the slaves replay, the three replay handlers, preset loads applied once
// by every effect sharing the set, and the state a new slave copies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"
#include "Shared/ZelmHandlers/ZelmAudio/CZelmAudioHandler.h"
#include "support/CommandThread.h"
#include "unit/Cross/PresetSet/PresetFixtures.h"
#include "unit/Shared/ZelmEffects/FakeFacade.h"

namespace OrvexFX {
namespace {

using Bytes = std::vector<uint8_t>;
using testing_effects::FakeEngineEffect;
using testing_presets::Pack;

// Records the codes its own Command sees.
class SeenEffect : public FakeEngineEffect {
  public:
    using FakeEngineEffect::FakeEngineEffect;
    int32_t Command(ZelmContext* c, uint32_t code, uint32_t size, void* data, uint32_t* replySize,
                    void* reply) override ZELM_REQUIRES_COMMAND_LOCK {
        seen.push_back(code);
        return FakeEngineEffect::Command(c, code, size, data, replySize, reply);
    }
    std::vector<uint32_t> seen;
};

class MasterSlave : public ::testing::Test {
  protected:
    static CIniFile& Conf(CIniFile& conf) {
        conf.LoadFromString("[PRIMARY_IOHANDLE]\nIO=13\n");
        return conf;
    }
    void Create(FakeEngineEffect& e) ZELM_REQUIRES_COMMAND_LOCK {
        m_handler.CreateEffect(&e.context, &kZelmAudioUuid, e.GetSessionId(), e.GetIoHandle(),
                               nullptr);
    }
    // The command as the effects manager runs it: the effect, then its handler.
    int32_t Send(FakeEngineEffect& to, uint32_t code, const Bytes& cmd,
                 uint32_t* replySize = nullptr, void* reply = nullptr) ZELM_REQUIRES_COMMAND_LOCK {
        void* data = cmd.empty() ? nullptr : const_cast<uint8_t*>(cmd.data());
        const auto size = static_cast<uint32_t>(cmd.size());
        const int32_t result = to.Command(&to.context, code, size, data, replySize, reply);
        m_handler.Command(&to.context, code, size, data, replySize, reply);
        return result;
    }
    int32_t Upload(FakeEngineEffect& to, uint32_t type,
                   const Bytes& data) ZELM_REQUIRES_COMMAND_LOCK {
        Bytes cmd =
            Pack(type, Crc32(data.data(), data.size()), static_cast<uint32_t>(data.size()), 0u);
        cmd.insert(cmd.end(), data.begin(), data.end());
        int32_t status = 99;
        uint32_t replySize = 4;
        const int32_t r =
            Send(to, SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, cmd, &replySize, &status);
        EXPECT_EQ(status, r);
        return r;
    }
    static int32_t OutputMode(ZelmEffectInterface& e) ZELM_REQUIRES_COMMAND_LOCK {
        int32_t om = 0, sm = 0, usm = 0;
        e.GetActive(om, sm, usm);
        return om;
    }

    CIniFile m_conf;
    // Needs m_conf to be constructed already, so it must stay declared after it. With output 13 as
    // primary, an effect on session 0 and output 13 becomes the master.
    CZelmAudioHandler m_handler{Conf(m_conf)};
    CIniFile m_effectConf;
};

TEST_F(MasterSlave, TheSlavesReplayTheCommandsOfTheTableWhicheverEffectReceivedThem) {
    zelmtest::CommandThreadScope commandThread;
    SeenEffect master(0, 13, &m_effectConf), a(3, 13, &m_effectConf), b(4, 13, &m_effectConf);
    for (FakeEngineEffect* e :
         {static_cast<FakeEngineEffect*>(&master), static_cast<FakeEngineEffect*>(&a),
          static_cast<FakeEngineEffect*>(&b)})
        Create(*e);
    std::vector<uint32_t> codes;
    for (uint32_t code = 0x10000; code <= 0x10042; ++code)
        codes.push_back(code);
    codes.insert(codes.end(), {0x20000, 0x20002, 0x20004, EFFECT_CMD_ENABLE});
    for (uint32_t code : codes) {
        SCOPED_TRACE(GetCommandName(code));
        for (SeenEffect* to : {&master, &a}) {
            master.seen.clear();
            a.seen.clear();
            b.seen.clear();
            uint32_t replySize = 0;
            m_handler.Command(&to->context, code, 0, nullptr, &replySize, nullptr);
            // Never on the master; on the slave that received it too.
            // The codes the table says a slave runs again; the others reach
            // only their own handlers (load status, the enabled flag).
            const std::vector<uint32_t> expected =
                FindCommandFacts(code).replay == SlaveReplay::Replay ? std::vector<uint32_t>{code}
                                                                     : std::vector<uint32_t>{};
            EXPECT_TRUE(master.seen.empty());
            EXPECT_EQ(a.seen, expected);
            EXPECT_EQ(b.seen, expected);
        }
    }
    // Without a master nothing is replayed.
    m_handler.ReleaseEffect(&master.context);
    a.seen.clear();
    m_handler.Command(&b.context, SL_CMD_ORVEXFX_SET_OM, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(a.seen.empty());
}

TEST_F(MasterSlave, OutputModeSentToTheMasterReachesTheSlaves) {
    zelmtest::CommandThreadScope commandThread;
    FakeEngineEffect master(0, 13, &m_effectConf), slave(3, 13, &m_effectConf);
    Create(master);
    Create(slave);
    ASSERT_EQ(Upload(master, 3, testing_presets::SystemBuffer()), 0);
    ASSERT_EQ(master.SetActive(1, 2, false), 0);
    ASSERT_EQ(slave.SetActive(1, 2, false), 0);
    EXPECT_EQ(Send(master, SL_CMD_ORVEXFX_SET_OM, Pack(uint16_t{2})), 0);
    EXPECT_EQ(OutputMode(master), 2);
    EXPECT_EQ(OutputMode(slave), 2);
    // Sent to the slave, it stays there.
    EXPECT_EQ(Send(slave, SL_CMD_ORVEXFX_SET_OM, Pack(uint16_t{1})), 0);
    EXPECT_EQ(OutputMode(slave), 1);
    EXPECT_EQ(OutputMode(master), 2);
}

TEST_F(MasterSlave, ALoadIsAppliedOnceByEveryEffectSharingTheSetAfterItsLastPiece) {
    zelmtest::CommandThreadScope commandThread;
    FakeEngineEffect master(0, 13, &m_effectConf), a(3, 13, &m_effectConf), b(4, 13, &m_effectConf);
    for (FakeEngineEffect* e : {&master, &a, &b}) {
        Create(*e);
        e->SetActive(1, 2, false);  // remembered until presets arrive
    }
    auto pushes = [&] {
        return std::vector<int>{master.fake->pushes, a.fake->pushes, b.fake->pushes};
    };
    const std::vector<int> none = pushes();
    const Bytes system = testing_presets::SystemBuffer();
    const auto half = static_cast<std::ptrdiff_t>(system.size() / 2);
    // In pieces, through a slave: nothing before the last piece, then every
    // effect once, the master too.
    EXPECT_EQ(Upload(a, 0, Bytes(system.begin(), system.begin() + half)), 0);
    EXPECT_EQ(pushes(), none);
    EXPECT_EQ(Upload(a, 2, Bytes(system.begin() + half, system.end())), 0);
    std::vector<int> once = none;
    for (int& n : once)
        ++n;
    EXPECT_EQ(pushes(), once);
    // A whole buffer through the master: once more each.
    EXPECT_EQ(Upload(master, 3, system), 0);
    for (int& n : once)
        ++n;
    EXPECT_EQ(pushes(), once);
    // A refused load changes nothing anywhere.
    EXPECT_EQ(Upload(b, 3, Bytes(8, 0)), -1);
    EXPECT_EQ(pushes(), once);
}

TEST_F(MasterSlave, TheReplayHandlersReadOnlyWhatTheReplyAndDataHold) {
    zelmtest::CommandThreadScope commandThread;
    FakeEngineEffect slave(3, 13, &m_effectConf);
    const struct {
        bool reply;
        uint32_t replySize;
        int32_t status;
        int32_t result;
    } replies[] = {
        {true, 4, 0, 0}, {true, 4, -1, -1}, {true, 2, 0, -1}, {true, 8, 0, -1}, {false, 4, 0, -1}};
    for (const auto& r : replies) {
        int32_t status = r.status;
        uint32_t size = r.replySize;
        void* reply = r.reply ? &status : nullptr;
        EXPECT_EQ(slave.SlaveEffectSlCmdLoadPresetFromFile(0, nullptr, &size, reply), r.result);
        // The chunk type is read only when the data holds its 4 bytes.
        auto shortData = std::make_unique<uint8_t[]>(2);
        EXPECT_EQ(slave.SlaveEffectSlCmdLoadPresetFromBuffer(2, shortData.get(), &size, reply),
                  r.result);
    }
    EXPECT_EQ(slave.SlaveEffectSlCmdLoadPresetFromFile(0, nullptr, nullptr, nullptr), -1);

    // Any algorithm enabled: false from the master, true from one slave.
    FakeEngineEffect master(0, 13, &m_effectConf), other(4, 13, &m_effectConf);
    Create(master);
    Create(slave);
    Create(other);
    slave.fake->names = {"eq"};
    slave.fake->enabled = {{"", true}, {"eq", true}};
    uint8_t any = 7;
    uint32_t size = 1;
    EXPECT_EQ(Send(master, SL_CMD_ORVEXFX_IS_ANY_ALG_ENABLED, {}, &size, &any), 0);
    EXPECT_EQ(any, 1);
    slave.fake->enabled["eq"] = false;
    EXPECT_EQ(Send(master, SL_CMD_ORVEXFX_IS_ANY_ALG_ENABLED, {}, &size, &any), 0);
    EXPECT_EQ(any, 0);
}

TEST_F(MasterSlave, ANewSlaveCopiesTheMastersState) {
    zelmtest::CommandThreadScope commandThread;
    m_effectConf.LoadFromString("[Recording_tool]\nenabled=1\n");
    FakeEngineEffect master(0, 13, &m_effectConf);
    Create(master);
    ASSERT_EQ(Upload(master, 3, testing_presets::SystemBuffer()), 0);
    ASSERT_EQ(master.SetActive(1, 2, false), 0);
    ASSERT_TRUE(master.SetCustomOutputMode(1, 2));
    for (uint32_t userCase : {3u, 20u})
        ASSERT_TRUE(master.SetForceBypassAlg("", userCase, true));
    ASSERT_TRUE(master.SetForceBypassAlg("eq", 1, true));
    master.fake->enabled = {{"", true}, {"eq", true}, {"drc", false}};
    master.SetIsDeviceFromAF(false);
    ASSERT_EQ(Send(master, EFFECT_CMD_SET_DEVICE, Pack(0x8u)), 0);
    master.SetHasActiveSession(true);
    ASSERT_NE(master.GetRecording(), nullptr);
    master.SetRecordingEnabled("/data/prefix");

    FakeEngineEffect slave(3, 13, &m_effectConf);
    slave.fake->names = {"eq", "drc"};
    Create(slave);
    EXPECT_EQ(slave.GetCustomOutputMode(), (std::map<uint32_t, uint32_t>{{1, 2}}));
    EXPECT_EQ(slave.GetForceBypassMap(),
              (std::map<std::string, uint32_t>{{"", (1u << 3) | (1u << 20)}, {"eq", 2}}));
    // Bypassed from the start, each name told once.
    EXPECT_EQ(slave.fake->bypasses,
              (std::vector<std::pair<std::string, bool>>{{"", true}, {"eq", true}}));
    EXPECT_EQ(slave.fake->enabled,
              (std::map<std::string, bool>{{"", true}, {"eq", true}, {"drc", false}}));
    EXPECT_FALSE(slave.IsDeviceFromAF());
    EXPECT_EQ(slave.GetAFDevice(), 0x8);
    EXPECT_TRUE(slave.HasActiveSession());
    ASSERT_NE(slave.GetRecording(), nullptr);
    EXPECT_EQ(slave.GetRecording()->GetRecordFilePrefix(), "/data/prefix");
    EXPECT_TRUE(slave.GetRecording()->IsEnabled());
    // The master is not changed by its copy.
    EXPECT_EQ(master.fake->bypasses.size(), 2u);
}

// A new slave starts on the pair its master plays, from its first
// configuration on (its engine takes no parameters before), unless a
// routing command the framework sent it first gave it a mode of its own.
TEST_F(MasterSlave, ANewSlaveStartsOnTheMastersPairUnlessRoutedItself) {
    zelmtest::CommandThreadScope commandThread;
    // The master plays (1, masterSm); without following, then (2, 2) by
    // SL_CMD_ORVEXFX_SET_OM.
    const struct {
        const char* name;
        bool following;
        int32_t masterSm;
        uint32_t code;  // sent to the slave before its configuration, or 0
        uint32_t value;
        int32_t om, sm;
    } cases[] = {
        {"following off", false, 2, 0, 0, 2, 2},
        {"following off, its device suppressed", false, 2, EFFECT_CMD_SET_DEVICE, 0x2, 2, 2},
        {"following on, its own device", true, 2, EFFECT_CMD_SET_DEVICE, 0x8, 2, 2},
        {"following on, its own audio mode", true, 3, EFFECT_CMD_SET_AUDIO_MODE, 0, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngineEffect master(0, 13, &m_effectConf);
        Create(master);
        ASSERT_EQ(Upload(master, 3, testing_presets::SystemBuffer()), 0);
        ASSERT_EQ(master.SetActive(1, c.masterSm, false), 0);
        if (!c.following) {
            ASSERT_EQ(Send(master, SL_CMD_ORVEXFX_AF_DEVICE_DISABLE, {}), 0);
            ASSERT_EQ(Send(master, SL_CMD_ORVEXFX_SET_OM, Pack(uint16_t{2})), 0);
        }
        FakeEngineEffect slave(3, 13, &m_effectConf);
        Create(slave);
        if (c.code != 0) {
            ASSERT_EQ(Send(slave, c.code, Pack(c.value)), 0);
        }
        const int pushes = slave.fake->pushes;
        effect_config_t config{};
        for (buffer_config_t* b : {&config.inputCfg, &config.outputCfg}) {
            b->samplingRate = 48000;
            b->channels = 0x3;
            b->format = AUDIO_FORMAT_PCM_16_BIT;
            b->mask = EFFECT_CONFIG_ALL;
        }
        config.outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
        EXPECT_EQ(slave.Config(&config), 0);
        int32_t om = -9, sm = -9, usm = -9;
        ASSERT_TRUE(slave.GetActive(om, sm, usm));
        EXPECT_EQ(om, c.om);
        EXPECT_EQ(sm, c.sm);
        EXPECT_GT(slave.fake->pushes, pushes);
        m_handler.ReleaseEffect(&slave.context);
        m_handler.ReleaseEffect(&master.context);
    }
}

TEST_F(MasterSlave, ASlaveCreatedAfterBypassUserCases3And20StartsBypassed) {
    zelmtest::CommandThreadScope commandThread;
    FakeEngineEffect master(0, 13, &m_effectConf);
    Create(master);
    auto bypass = [](uint32_t userCase) ZELM_REQUIRES_COMMAND_LOCK {
        Bytes b = Pack(0, 0);
        b.resize(8 + 128, 0);
        const Bytes tail = Pack(userCase, 1u);
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    EXPECT_EQ(Send(master, SL_CMD_ORVEXFX_SET_FORCE_BYPASS, bypass(3)), 0);
    EXPECT_EQ(Send(master, SL_CMD_ORVEXFX_SET_FORCE_BYPASS, bypass(20)), 0);
    FakeEngineEffect slave(3, 13, &m_effectConf);
    Create(slave);
    EXPECT_EQ(slave.fake->bypasses, (std::vector<std::pair<std::string, bool>>{{"", true}}));
}

TEST_F(MasterSlave, TheExtendedSenseDataActsOnlyOnWhatTheEffectAnswered) {
    zelmtest::CommandThreadScope commandThread;
    FakeEngineEffect master(0, 13, &m_effectConf), slave(3, 13, &m_effectConf);
    Create(master);
    Create(slave);
    slave.SetHasActiveSession(true);
    const Bytes none = Pack(1u, 0u);  // version 1, no records: inactive
    // A reply too small for the effect's answer: the effect writes -22 over
    // the 0 the caller left there, and the handler leaves the flags alone.
    uint8_t reply[8] = {};
    uint32_t replySize = 4;
    EXPECT_EQ(Send(master, SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX, none, &replySize, reply), -22);
    EXPECT_TRUE(slave.HasActiveSession());
    uint8_t big[12 + 8] = {};
    replySize = sizeof(big);
    EXPECT_EQ(Send(master, SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX, none, &replySize, big), 0);
    EXPECT_FALSE(slave.HasActiveSession());
}

}  // namespace
}  // namespace OrvexFX
