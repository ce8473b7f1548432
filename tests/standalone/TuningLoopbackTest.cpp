// The tuning executor behind the real servers: a main effect made by the
// effects manager, the network manager's TCP server on a free loopback port
// with real clients, every command in each request form, the replies and the
// effect's state; and the effect's own Unix servers (file-system and abstract
// names) going away with the effect.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Log/OrvexLog.h"
#include "Shared/CEffectsManager.h"
#include "Shared/NetworkManager/CCommandsExecute.h"
#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/CDataSocket.h"
#include "Shared/NetworkManager/CNetworkManager.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/ZACommands/CZACommandCreateListenUnixServerSocket.h"
#include "Shared/ZACommands/CZACommandStringBool.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "Shared/ZelmEffects/ZelmEffectUuids.h"
#include "support/CommandThread.h"
#include "support/SocketClients.h"
#include "support/TempDir.h"
#include "unit/Cross/PresetSet/PresetFixtures.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

using namespace zelmtest;
using testing_presets::LogContains;
using testing_presets::MakeStandardSet;

// Copies the four bytes of the value as they lie in memory, so the number travels in the host's
// byte order: on a little-endian machine 10 becomes 0A 00 00 00. The explicit length keeps the
// zero bytes, which a C string constructor would stop at.
std::string U32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string F64(double v) {
    return std::string(reinterpret_cast<const char*>(&v), 8);
}
// The length field counts the payload alone, not the eight bytes of marker and length before it. A
// framed request for one parameter has a payload of 4 + 4 = 8 bytes, so the field holds 8 and 16
// bytes are sent.
std::string Frame(const std::string& payload) {
    return U32(CCommandsParser::kFrameMarker) + U32(static_cast<uint32_t>(payload.size())) +
           payload;
}
// A request for parameter 10 (in every preset) follows every case: its
// reply is the next thing on the connection only when the case itself
// replied nothing, or exactly what it should.
const std::string kSentinel = U32(CMD_REQUEST_PARAMETER) + U32(10);
// Only the command and the id, the first 8 of the reply's 16 bytes. The value after them is left
// out because the cases themselves change parameter 10.
const std::string kSentinelReplyHead = U32(CMD_GET_PARAMETER) + U32(10);

struct LoopbackRig {
    LoopbackRig() {
        CEffectsManager& manager = CEffectsManager::Instance();
        effect_handle_t handle = nullptr;
        EXPECT_EQ(manager.EffectCreate(&kZelmAudioUuid, 0, 13, &handle), 0);
        context = ToContext(handle);
        effect = context->pEffect;
        effect_config_t config{};
        config.inputCfg.format = config.outputCfg.format = AUDIO_FORMAT_PCM_16_BIT;
        config.inputCfg.channels = config.outputCfg.channels = 0x3;
        config.inputCfg.samplingRate = config.outputCfg.samplingRate = 48000;
        config.outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
        EXPECT_EQ(effect->Config(&config), 0);
        effect->SetPresetSet(MakeStandardSet());
        EXPECT_EQ(effect->SetActive(1, 2, false), 0);
        // The servers' requests go to the effect that played last, else to
        // the lowest-addressed one: this effect plays a block, so another
        // that a test makes does not take its place by where the heap put it.
        int16_t samples[2 * 2 * 16] = {};
        audio_buffer_t in{16, {samples}};
        audio_buffer_t out{16, {samples + 2 * 16}};
        ZelmAudio_process(ToHandle(context), &in, &out);
        CNetworkManager& network = CNetworkManager::Instance();
        network.GetZAMSocketServer()->SetListenPort(0);
        EXPECT_TRUE(network.EnableZAMServer());
        client = ConnectTcp(network.GetZAMSocketServer()->GetBoundPort());
        // A missing reply ends the read instead of the test.
        timeval timeout{10, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~LoopbackRig() {
        close(client);
        CNetworkManager::Instance().DisableZAMServer();
        if (context != nullptr)
            CEffectsManager::Instance().EffectRelease(ToHandle(context));
    }
    double Get(uint32_t id) ZELM_REQUIRES_COMMAND_LOCK {
        double value = -1;
        EXPECT_TRUE(effect->Preset_GetParameter(id, value, -1, -1, 0, true));
        return value;
    }
    ZelmContext* context = nullptr;
    ZelmEffectInterface* effect = nullptr;
    int client = -1;
};

TEST(TuningLoopback, EveryCommandInEachFormRepliesAsItsFormAndChangesTheEffect) {
    zplatform::StartLogCapture();
    LoopbackRig rig;
    ASSERT_GE(rig.client, 0);
    struct Case {
        const char* what;
        std::string request;
        std::string reply;  // what comes before the sentinel's reply
        std::function<bool()> check;
    };
    const uint32_t ids3[] = {10, 13};
    const double vals3[] = {7.5, 4};
    const std::vector<Case> cases = {
        {"set, bare binary", U32(CMD_SET_PARAMETER) + U32(10) + F64(7.5), "",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { return rig.Get(10) == 7.5; }},
        {"set, framed", Frame(U32(CMD_SET_PARAMETER) + U32(13) + F64(3.25)), "",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { return rig.Get(13) == 3.25; }},
        {"set, text", "param 13 4\n", "",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { return rig.Get(13) == 4; }},
        {"set array, bare binary",
         U32(CMD_SET_PARAMETER_ARRAY) + U32(2) + U32(10) + F64(8) + U32(13) + F64(9), "",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { return rig.Get(10) == 8 && rig.Get(13) == 9; }},
        {"restore", "param 10 7.5\nparam 13 4\n", "", nullptr},
        {"request, bare binary", U32(CMD_REQUEST_PARAMETER) + U32(10),
         CCommandsExecute::ParameterReply(10, 7.5), nullptr},
        {"request, framed", Frame(U32(CMD_REQUEST_PARAMETER) + U32(10)),
         Frame(CCommandsExecute::ParameterReply(10, 7.5)), nullptr},
        {"request of a missing id: no reply", U32(CMD_REQUEST_PARAMETER) + U32(999), "", nullptr},
        {"request array, bare binary, the missing id left out",
         U32(CMD_REQUEST_PARAMETER_ARRAY) + U32(3) + U32(10) + U32(999) + U32(13),
         CCommandsExecute::ParametersArrayReply(ids3, vals3, 2), nullptr},
        {"request array, framed",
         Frame(U32(CMD_REQUEST_PARAMETER_ARRAY) + U32(2) + U32(10) + U32(13)),
         Frame(CCommandsExecute::ParametersArrayReply(ids3, vals3, 2)), nullptr},
        {"request array, text", "get_param_array 10,999,13\n",
         "get_param_array_response 10=7.50,13=4.00\n", nullptr},
        {"request array of missing ids only: no reply", "get_param_array 998,999\n", "", nullptr},
        {"get version: no reply", U32(CMD_GET_VERSION) + "get_version\n", "", nullptr},
        {"unsupported: parsed, no reply",
         U32(CMD_GET_PARAMETER) + U32(10) + F64(1) + "flush_coeff_file /x\nvolume 0.5\n", "",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { return rig.Get(10) == 7.5; }},
        {"set tag", "set_tag_ex [1:2][0x0,0x1]\n", "",
         [&]() ZELM_REQUIRES_COMMAND_LOCK {
             return rig.effect->GetSoundModeHelper()->GetTag(1, 2) == 1u;
         }},
        // -1 is the active pair (1, 2): the tag goes off there and the live
        // handle loses the 0x1 layer (parameter 12 is only in it).
        {"set tag of the current modes", "set_tag_ex [-1:-1][0x1,0x2]\n", "",
         [&]() ZELM_REQUIRES_COMMAND_LOCK {
             double value = 0;
             return rig.effect->GetSoundModeHelper()->GetTag(1, 2) == 2u &&
                    !rig.effect->Preset_GetParameter(12, value, -1, -1, 0, true);
         }},
        {"sound mode, bare binary", U32(CMD_SET_SOUND_MODE) + U32(3), "",
         [&]() ZELM_REQUIRES_COMMAND_LOCK {
             int32_t om = 0, sm = 0, user = 0;
             return rig.effect->GetActive(om, sm, user) && user == 3;
         }},
        // With user sound mode 3 in use the pair playing is (1, 3), which has
        // no tags: -1 names it, and (1, 2)'s tags stay as they are.
        {"set tag of the current modes under a user sound mode", "set_tag_ex [-1:-1][0x0,0x4]\n",
         "",
         [&]() ZELM_REQUIRES_COMMAND_LOCK {
             return rig.effect->GetSoundModeHelper()->GetActiveSoundMode() == 3 &&
                    rig.effect->GetSoundModeHelper()->GetTag(1, 2) == 2u;
         }},
        {"output mode, text", "outputmode 2\n", "",
         [&]() ZELM_REQUIRES_COMMAND_LOCK {
             int32_t om = 0, sm = 0, user = 0;
             return rig.effect->GetActive(om, sm, user) && om == 2;
         }},
        {"custom output mode", "customoutputmode 5 2\n", "",
         [&]() ZELM_REQUIRES_COMMAND_LOCK { return rig.effect->GetCustomOutputMode()[5] == 2u; }},
        {"load preset of a missing file: logged, no reply", "loadpreset /no/such.zps\n", "",
         [] {
             return LogContains(zplatform::CapturedLogLines(),
                                "Failed to load preset, file path /no/such.zps");
         }},
        {"dump", "apodump\n", "",
         [] { return LogContains(zplatform::CapturedLogLines(), "Processing: "); }},
        {"log level", "loglevel FXModule 3\n", "", nullptr},
        {"log output", "logoutput LOGCAT 1\n", "", nullptr},
        {"recording, meters, calibrate, profile",
         "set_recording 0\nmeters_enable\nmeters_disable\ncalibrate_pivo\nprofile 1\n", "",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendAll(rig.client, c.request + kSentinel);
        const std::string got = ReadBytes(rig.client, c.reply.size() + 16);
        EXPECT_EQ(got.substr(0, c.reply.size() + 8), c.reply + kSentinelReplyHead);
        if (c.check) {
            // The sentinel's reply came, so the server is done; the check
            // reads the effect as a command thread.
            zelmtest::CommandThreadScope commandThread;
            EXPECT_TRUE(c.check());
        }
    }
}

TEST(TuningLoopback, VoiceServerSetsOnlyVoiceEffectsButReadsTheLatestUsed) {
    LoopbackRig rig;
    CNetworkManager& network = CNetworkManager::Instance();
    network.GetZVMSocketServer()->SetListenPort(0);
    ASSERT_TRUE(network.EnableZVMServer());
    int voice = ConnectTcp(network.GetZVMSocketServer()->GetBoundPort());
    ASSERT_GE(voice, 0);
    timeval timeout{10, 0};
    setsockopt(voice, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    SendAll(voice, "param 10 42\n" + kSentinel);
    EXPECT_EQ(ReadBytes(voice, 16), CCommandsExecute::ParameterReply(10, 1));
    zelmtest::CommandThreadScope commandThread;
    EXPECT_EQ(rig.Get(10), 1);
    close(voice);
    network.DisableZVMServer();
}

TEST(TuningLoopback, PropertyRoadRepliesNothingWithoutAServer) {
    LoopbackRig rig;
    CCommandsExecute execute(nullptr, CEffectsManager::Instance(), {kZelmAudioUuid});
    CCommandsParser parser;
    for (const char* line : {"param 10 6\n", "get_param_array 10\n"}) {
        CCommandData data(line);
        CDataSocket pair;
        pair.m_pData = parser.Parse(data);
        ASSERT_TRUE(pair.m_pData);
        execute.Execute(&pair);
        EXPECT_FALSE(pair.m_pData);
    }
    zelmtest::CommandThreadScope commandThread;
    EXPECT_EQ(rig.Get(10), 6);
}

// The effect's Unix servers by command, under both kinds of name; a ninth
// is refused; releasing the effect closes them before it goes.
TEST(TuningLoopback, EffectUnixServersByCommandCloseWithTheEffect) {
    zelmtest::TempDir dir("zelm-tune");
    // Set before the path is resolved, so that the socket file lands in this test's folder.
    zplatform::SetHostRoot(dir.Path());
    LoopbackRig rig;
    CNetworkManager& network = CNetworkManager::Instance();
    const std::string path = network.ResolveSocketPath("tune.sock");
    ASSERT_FALSE(path.empty());
    // Binding a Unix socket does not create missing folders, so the parent, everything before the
    // last slash, is made first.
    ASSERT_EQ(std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
    auto create = [&](bool abstract, const std::string& name) {
        std::vector<uint8_t> bytes =
            CZACommandCreateListenUnixServerSocket(abstract, name).ToBuffer();
        return CEffectsManager::Instance().Command(rig.context, 0x10026,
                                                   static_cast<uint32_t>(bytes.size()),
                                                   bytes.data(), nullptr, nullptr);
    };
    // Abstract names have no folder to keep them apart and are shared across the network
    // namespace. The process id keeps two runs at the same time from taking each other's name.
    const std::string abstractName = "zelm-tune-test-" + std::to_string(getpid());
    ASSERT_EQ(create(true, abstractName), 0);
    ASSERT_EQ(create(false, "tune.sock"), 0);
    int a = ConnectUnix(abstractName, true);
    int f = ConnectUnix(path, false);
    EXPECT_GE(a, 0);
    EXPECT_GE(f, 0);
    // A name that climbs out of the socket folder is refused and takes up no place: the six
    // servers made next still fit beside the first two, which makes eight.
    EXPECT_EQ(create(false, "../escape.sock"), -1);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(create(true, abstractName + std::to_string(i)), 0);
    EXPECT_EQ(create(true, abstractName + "-ninth"), -1);
    CEffectsManager::Instance().EffectRelease(ToHandle(rig.context));
    // Tells the rig's destructor that the effect is already gone.
    rig.context = nullptr;
    EXPECT_EQ(network.GetUnixServerCount(), 0u);
    // PeerClosed is also true for a bad descriptor, so this proves something only because both
    // connections were checked to be open before the release.
    EXPECT_TRUE(PeerClosed(a));
    EXPECT_TRUE(PeerClosed(f));
    close(a);
    close(f);
}

// A log file is never a file presets were loaded from, by any effect, under
// any name: the effect command answers -1, the tuning command does nothing,
// and the files stay as they were while the log goes on elsewhere.
TEST(TuningLoopback, LogOutputNeverGoesIntoAFileAnEffectLoadedPresetsFrom) {
    // Device paths under a root of this test's own.
    zelmtest::TempDir dir("zelm-logfile");
    zplatform::SetHostRoot(dir.Path());
    const std::vector<uint8_t> bytes = testing_presets::SystemBuffer();
    ASSERT_TRUE(dir.Write("presets.zps", std::string(bytes.begin(), bytes.end())));
    ASSERT_TRUE(dir.Write("user.zps", ""));
    LoopbackRig rig;
    {
        zelmtest::CommandThreadScope commandThread;
        ASSERT_EQ(rig.effect->LoadPresetsFile("/presets.zps", "/user.zps"), 0);
    }
    ASSERT_EQ(symlink(dir.Path("presets.zps").c_str(), dir.Path("symlink.zps").c_str()), 0);
    ASSERT_EQ(link(dir.Path("presets.zps").c_str(), dir.Path("hardlink.zps").c_str()), 0);
    CEffectsManager& manager = CEffectsManager::Instance();
    effect_handle_t other = nullptr;
    ASSERT_EQ(manager.EffectCreate(&kZelmAudioUuid, 0, 14, &other), 0);
    auto logOutput = [&](const std::string& name) {
        std::vector<uint8_t> command = CZACommandStringBool(name, true).ToBuffer();
        int32_t status = 1;
        uint32_t replySize = sizeof(status);
        int32_t result = manager.Command(ToContext(other), SL_CMD_ORVEXFX_SET_LOG_OUTPUT,
                                         static_cast<uint32_t>(command.size()), command.data(),
                                         &replySize, &status);
        return result == status ? result : 99;
    };
    for (const std::string target :
         {"/presets.zps", "/symlink.zps", "/hardlink.zps", "/user.zps"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(logOutput("FILE_LOG://" + target), -1);
        SendAll(rig.client, "logoutput FILE_LOG://" + target + " 1\n" + kSentinel);
        EXPECT_EQ(ReadBytes(rig.client, 16).substr(0, 8), kSentinelReplyHead);
    }
    // A log file elsewhere is taken; once a line reached it, every request
    // before it was handled by the writer.
    ASSERT_TRUE(Eventually([&] { return logOutput("FILE_LOG:///zelm.log") == 0; }));
    ASSERT_TRUE(Eventually([&] {
        ZLOGE("a line for the log file");
        return zelmtest::ReadWholeFile(dir.Path("zelm.log")).find("a line for the log file") !=
               std::string::npos;
    }));
    EXPECT_EQ(logOutput("FILE_LOG"), 0);  // closed again
    EXPECT_EQ(zelmtest::ReadWholeFile(dir.Path("presets.zps")),
              std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(zelmtest::ReadWholeFile(dir.Path("user.zps")), "");
    manager.EffectRelease(other);
    zplatform::SetHostRoot("");
}

// Clients keep the server busy with sets and requests while command threads
// create and release effects, switch the tuning servers off and on by the
// effect's command (holding the manager's lock while a server thread wants
// it) and close an effect's Unix servers: nothing hangs (under TSan
// nothing races), and the servers end with no effect left.
TEST(TuningLoopback, ReleaseAndServerStopUnderLoadDoNotHang) {
    LoopbackRig rig;
    CNetworkManager& network = CNetworkManager::Instance();
    const uint16_t port = network.GetZAMSocketServer()->GetBoundPort();
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back([&stop, port] {
            while (!stop.load()) {
                int fd = ConnectTcp(port);
                if (fd < 0)
                    continue;
                std::string burst;
                for (int k = 0; k < 50; ++k)
                    burst += "param 10 " + std::to_string(k) + "\n" + kSentinel;
                send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
                // Open until a reply shows the server took the burst (a
                // client that closed before it was accepted is refused), or
                // the server is off.
                timeval wait{0, 200 * 1000};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
                char reply;
                recv(fd, &reply, 1, 0);
                close(fd);
            }
        });
    }
    CEffectsManager& manager = CEffectsManager::Instance();
    const std::string name = "zelm-tune-load-" + std::to_string(getpid());
    for (int round = 0; round < 20; ++round) {
        effect_handle_t handle = nullptr;
        ASSERT_EQ(manager.EffectCreate(&kZelmAudioUuid, 0, 20 + round, &handle), 0);
        std::vector<uint8_t> bytes = CZACommandCreateListenUnixServerSocket(true, name).ToBuffer();
        EXPECT_EQ(manager.Command(ToContext(handle), 0x10026, static_cast<uint32_t>(bytes.size()),
                                  bytes.data(), nullptr, nullptr),
                  0);
        uint32_t enable = static_cast<uint32_t>(round % 2);
        manager.Command(ToContext(handle), SL_CMD_ORVEXFX_TCPIP_ENABLE, sizeof(enable), &enable,
                        nullptr, nullptr);
        if (enable == 0) {
            network.GetZAMSocketServer()->SetListenPort(port);
            network.EnableZAMServer();
        }
        manager.EffectRelease(handle);
    }
    stop = true;
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(network.GetUnixServerCount(), 0u);
    network.DisableZAMServer();
    network.DisableZVMServer();
}

}  // namespace
}  // namespace OrvexFX
