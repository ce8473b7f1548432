// The main effects' handler: master choice, the shared preset set, session
// flags and the meter bookkeeping, on effects without an engine.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Alg/Shared/COrvexFXManager.h"
#include "Cross/PresetSet/IPresetSet.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "Shared/ZelmHandlers/ZelmAudio/CZelmAudioHandler.h"
#include "Shared/ZelmHandlers/ZelmHandlerFactory.h"
#include "Shared/ZelmHandlers/ZelmStreamType/CZelmStreamTypeHandler.h"
#include "Shared/ZelmHandlers/ZelmVoice/CZelmVoiceProxyHandler.h"
#include "support/CommandThread.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

// Drives the handlers directly: a wrapper builds an effect and its context, CreateEffect registers
// the context's address, and commands go in as raw 32-bit words with a size in bytes. Results are
// read back from the effects' flags and the handler's getters, where contexts are compared by
// address. Tests that register effects or send commands open a CommandThreadScope first. Steps
// within a test build on each other, since a refused command is checked by finding the state of
// the step before it. The later tests add effects on a recording engine, the factory that picks a
// handler, and the voice proxy's forwarding.
struct Effect {
    Effect(int32_t session, int32_t io, const effect_uuid_t& uuid = kZelmAudioUuid) {
        descriptor.uuid = uuid;
        context.itfe = nullptr;
        // The last argument is the engine manager; null here, so the effect has no engine.
        // EngineEffect below passes a real one.
        context.pEffect = new ZelmAudioEffect(&descriptor, session, io, nullptr, nullptr);
    }
    // The context's raw pointer is the owning one, so pass an Effect by reference or pointer: a
    // copy would delete the same effect twice.
    ~Effect() { delete context.pEffect; }
    // Lets a test write (*master) for the effect itself; through an Effect pointer it takes two
    // stars, the first for the pointer and the second for this operator.
    ZelmEffectInterface& operator*() { return *context.pEffect; }
    effect_descriptor_t descriptor{};
    ZelmContext context{};
};

class AudioHandlerTest : public ::testing::Test {
  protected:
    // Fills the given object in place and returns it, so the configuration can be loaded inside
    // the initializer of m_handler. It makes 29 the primary output for every test of this fixture.
    static const CIniFile& Conf(CIniFile& conf) {
        conf.LoadFromString("[PRIMARY_IOHANDLE]\nIO=29\n");
        return conf;
    }
    // Session and io are passed again by hand; callers repeat the values the effect was built
    // with.
    void Create(Effect& e, int32_t session, int32_t io) ZELM_REQUIRES_COMMAND_LOCK {
        m_handler.CreateEffect(&e.context, &kZelmAudioUuid, session, io, nullptr);
    }
    // Must stay declared before m_handler: members are initialized in declaration order, and Conf
    // loads into this one while the handler is being built.
    CIniFile m_conf;
    CZelmAudioHandler m_handler{Conf(m_conf)};
};

TEST(HandlerPrimaryIo, ConfigurationFirstThenTheValueReadEarlierThenThePlatformDefault) {
    // One test, in this order: the value read is kept process-wide.
    CIniFile none;
    zplatform::SetProperty("ro.build.version.sdk", "33");
    EXPECT_EQ(CZelmAudioHandler(none).GetPrimaryIoHandle(), 13);
    zplatform::SetProperty("ro.build.version.sdk", "23");
    EXPECT_EQ(CZelmAudioHandler(none).GetPrimaryIoHandle(), 2);
    CIniFile conf;
    conf.LoadFromString("[PRIMARY_IOHANDLE]\nIO=29\n");
    // The configured 29 wins over the default of 2 that the property still selects. Were this step
    // first, the two default checks above would see 29 as well.
    EXPECT_EQ(CZelmAudioHandler(conf).GetPrimaryIoHandle(), 29);
    // An empty configuration now gives 29 instead of 2, and in another handler class, so the
    // remembered value is shared between the classes.
    EXPECT_EQ(CZelmVoiceProxyHandler(none).GetPrimaryIoHandle(), 29);
    zplatform::ClearProperties();
}

TEST_F(AudioHandlerTest, MasterIsTheSessionZeroEffectOnThePrimaryOutput) {
    zelmtest::CommandThreadScope commandThread;
    // Each of the first two misses one half of the condition: early has session 0 but output 13,
    // other has output 29 but session 5.
    Effect early(0, 13), other(5, 29), master(0, 29), second(0, 29);
    Create(early, 0, 13);  // before any master: no state to copy, stays a slave
    Create(other, 5, 29);
    EXPECT_EQ(m_handler.GetMasterEffect(), nullptr);
    Create(master, 0, 29);
    EXPECT_EQ(m_handler.GetMasterEffect(), &master.context);
    EXPECT_TRUE((*master).IsMasterEffect());
    EXPECT_FALSE((*other).IsMasterEffect());
    EXPECT_TRUE((*other).IsProcessingEffect());
    // A second candidate takes over.
    Create(second, 0, 29);
    EXPECT_EQ(m_handler.GetMasterEffect(), &second.context);
    EXPECT_TRUE((*second).IsMasterEffect());

    // Every effect holds the handler's one preset set.
    for (Effect* e : {&early, &other, &master, &second})
        EXPECT_EQ((**e).GetPresetSet(), m_handler.GetPresetSet());
    EXPECT_NE(m_handler.GetPresetSet(), nullptr);

    // Releasing the master leaves the others in place.
    m_handler.ReleaseEffect(&second.context);
    // Releasing null is ignored: of four effects only one has gone, hence the 3 below.
    m_handler.ReleaseEffect(nullptr);
    // The first master is still registered and still has session 0 on output 29, yet it is not
    // promoted again; only a new CreateEffect chooses a master.
    EXPECT_EQ(m_handler.GetMasterEffect(), nullptr);
    EXPECT_EQ(m_handler.GetEffects().size(), 3u);
}

TEST_F(AudioHandlerTest, ActivePidsSetTheSessionFlagOfEveryEffect) {
    zelmtest::CommandThreadScope commandThread;
    Effect master(0, 29), slave(3, 29);
    Create(master, 0, 29);
    Create(slave, 3, 29);
    // The words are a count n followed by n pids, so {2, 100, 101} is 12 bytes = 4 + 4 * 2, and a
    // count of 0 clears the flag. The rows run in order on the same two effects: a refused row
    // expects the flag left by the row before, so moving rows changes what they must expect. For
    // the last count, 4 + 4n would wrap to 0 in 32 bits, while 8 bytes are given.
    struct Case {
        std::vector<uint32_t> words;
        int32_t result;
        bool active;  // afterwards, on both effects
    } cases[] = {
        {{2, 100, 101}, 0, true},
        {{2, 100}, -1, true},  // the size must be exactly 4 + 4n: unchanged
        {{0}, 0, false},
        {{1, 7}, 0, true},
        {{0xFFFFFFFF, 1}, -1, true},  // a count past the bytes given
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.words.size());
        EXPECT_EQ(m_handler.EffectSlCmdOrvexFxSetActivePids(
                      static_cast<uint32_t>(c.words.size() * 4), c.words.data(), nullptr, nullptr),
                  c.result);
        EXPECT_EQ((*master).HasActiveSession(), c.active);
        EXPECT_EQ((*slave).HasActiveSession(), c.active);
    }
    // With no bytes there is not even a count to read, so this is refused rather than taken as an
    // empty list.
    EXPECT_EQ(m_handler.EffectSlCmdOrvexFxSetActivePids(0, nullptr, nullptr, nullptr), -1);
}

TEST_F(AudioHandlerTest, SenseDataSetsTheSessionFlags) {
    zelmtest::CommandThreadScope commandThread;
    Effect master(0, 29), slave(3, 29);
    Create(master, 0, 29);
    Create(slave, 3, 29);
    // Version 1: records of 4 integers.
    std::vector<uint32_t> one{1, 1, 10, 20, 30, 40}, none{1, 0}, cut{1, 2, 10, 20, 30, 40};
    auto size = [](const std::vector<uint32_t>& w) { return static_cast<uint32_t>(w.size() * 4); };
    EXPECT_EQ(m_handler.EffectSlCmdOrvexFxSetZelmSenseData(size(one), one.data(), nullptr, nullptr),
              0);
    EXPECT_TRUE((*master).HasActiveSession());
    EXPECT_TRUE((*slave).HasActiveSession());
    EXPECT_EQ(m_handler.EffectSlCmdOrvexFxSetZelmSenseData(size(cut), cut.data(), nullptr, nullptr),
              -1);
    EXPECT_TRUE((*slave).HasActiveSession());
    // Four bytes hold the version but not the count, so the call fails before "no records" could
    // be understood.
    EXPECT_EQ(m_handler.EffectSlCmdOrvexFxSetZelmSenseData(4, none.data(), nullptr, nullptr), -1);

    // The extended form acts on the slaves only, and only after the effect
    // answered with status 0.
    int32_t status = -22;
    uint32_t replySize = 4;
    EXPECT_EQ(m_handler.EffectSlCmdOrvexFxSetZelmSenseDataEx(size(none), none.data(), &replySize,
                                                             &status),
              -22);
    EXPECT_TRUE((*slave).HasActiveSession());
    status = 0;
    EXPECT_EQ(m_handler.EffectSlCmdOrvexFxSetZelmSenseDataEx(size(none), none.data(), &replySize,
                                                             &status),
              0);
    EXPECT_FALSE((*slave).HasActiveSession());
    EXPECT_TRUE((*master).HasActiveSession());
    // Two bytes cannot hold the 4-byte status, so the result is -22 even though the variable still
    // contains 0. The data has one record, so the slave's flag would turn true if the call were
    // acted on.
    replySize = 2;
    EXPECT_EQ(
        m_handler.EffectSlCmdOrvexFxSetZelmSenseDataEx(size(one), one.data(), &replySize, &status),
        -22);
    EXPECT_FALSE((*slave).HasActiveSession());
}

TEST_F(AudioHandlerTest, MeterCommandsNeedMeteringAndAnEffectWithMeters) {
    zelmtest::CommandThreadScope commandThread;
    // Without an engine an effect has no meter object: it never becomes current.
    Effect plain(0, 29);
    Create(plain, 0, 29);
    // Both words are 1, so the refusal below can only come from the size of 8, not from the value.
    uint32_t on = 1, wrongSize[2] = {1, 1};
    EXPECT_EQ(m_handler.EffectSlCmdMetersServerEnable(8, wrongSize, nullptr, nullptr), -1);
    EXPECT_FALSE(m_handler.IsMetersServerEnabled());
    EXPECT_EQ(m_handler.EffectSlCmdMetersServerEnable(4, &on, nullptr, nullptr), 0);
    EXPECT_TRUE(m_handler.IsMetersServerEnabled());
    m_handler.Process(&plain.context, nullptr, nullptr);
    EXPECT_EQ(m_handler.GetCurrentMetersContext(), nullptr);
    // A failed update answers a count of 0, never the bytes left in the
    // reply; a reply too small for the count is left alone.
    uint32_t request[3] = {0, 1, 1};
    // Filled with 7 so that a 0 found afterwards must have been written by the handler.
    uint32_t reply[3] = {7, 7, 7};
    uint32_t replySize = sizeof(reply);
    EXPECT_EQ(m_handler.EffectSlCmdMetersUpdate(sizeof(request), request, &replySize, reply), -1);
    EXPECT_EQ(replySize, 4u);
    EXPECT_EQ(reply[0], 0u);
    // The call before left a 0 here; without putting 7 back, an unwanted write of 0 would go
    // unnoticed.
    reply[0] = 7;
    replySize = 3;
    EXPECT_EQ(m_handler.EffectSlCmdMetersUpdate(sizeof(request), request, &replySize, reply), -1);
    EXPECT_EQ(replySize, 3u);
    EXPECT_EQ(reply[0], 7u);
}

class RecordingManager : public COrvexFXManager {
  public:
    RecordingManager() : COrvexFXManager(ZELM_RECORDING_ENGINE) {}
};

// Effects on the recording engine, which have meter objects.
struct EngineEffect {
    // The output is fixed at 29, the fixture's primary one, so the effect with session 0 becomes
    // the master.
    EngineEffect(COrvexFXManager& manager, int32_t session) {
        descriptor.uuid = kZelmAudioUuid;
        context.pEffect = new ZelmAudioEffect(&descriptor, session, 29, nullptr, &manager);
    }
    ~EngineEffect() { delete context.pEffect; }
    effect_descriptor_t descriptor{};
    ZelmContext context{};
};

TEST_F(AudioHandlerTest, TheAudioThreadSwitchesMetersWhileCommandsComeAndGo) {
    zelmtest::CommandThreadScope commandThread;
    // Declared before the effects that are given its address, so it is destroyed after them.
    RecordingManager manager;
    EngineEffect a(manager, 0), b(manager, 1);
    m_handler.CreateEffect(&a.context, &kZelmAudioUuid, 0, 29, nullptr);
    m_handler.CreateEffect(&b.context, &kZelmAudioUuid, 1, 29, nullptr);
    uint32_t on = 1;
    ASSERT_EQ(m_handler.EffectSlCmdMetersServerEnable(4, &on, nullptr, nullptr), 0);
    // Makes b current before the reading loop starts. Otherwise the first updates could run before
    // the audio thread has processed anything, and the count of 200 would depend on timing.
    m_handler.Process(&b.context, nullptr, nullptr);
    EXPECT_EQ(m_handler.GetCurrentMetersContext(), &b.context);

    // One thread processes a and b; the other reads meters and creates and
    // releases a third effect (never processed, as the framework releases
    // an effect only once it is out of every chain).
    std::atomic<bool> done{false};
    std::thread audio([&] {
        // Odd rounds process a and even rounds b, so the current context keeps changing. The upper
        // bound ends the thread even if done is never set.
        for (long i = 0; i < 50000000 && !done.load(); ++i)
            m_handler.Process(i % 2 ? &a.context : &b.context, nullptr, nullptr);
    });
    uint32_t request[3] = {0, 2, 1};  // integer meter 0, get
    int updated = 0;
    for (int i = 0; i < 200; ++i) {
        EngineEffect c(manager, 2);
        m_handler.CreateEffect(&c.context, &kZelmAudioUuid, 2, 29, nullptr);
        uint8_t reply[12] = {};
        uint32_t replySize = sizeof(reply);
        if (m_handler.EffectSlCmdMetersUpdate(sizeof(request), request, &replySize, reply) == 0)
            ++updated;
        // Must come before the end of the round, where c is destroyed; the handler would otherwise
        // keep the address of a dead context.
        m_handler.ReleaseEffect(&c.context);
    }
    // Set before the join, which would otherwise wait for the whole 50000000 rounds.
    done = true;
    audio.join();
    EXPECT_EQ(updated, 200);
    ZelmContext* current = m_handler.GetCurrentMetersContext();
    // Which of the two it is depends on where the audio loop stopped.
    EXPECT_TRUE(current == &a.context || current == &b.context);
    // The released meter holder never becomes current; nor does a released effect.
    m_handler.ReleaseEffect(current);
    EXPECT_EQ(m_handler.GetCurrentMetersContext(), nullptr);
}

TEST(HandlerFactory, HandlersByKindOfEffect) {
    // All four are ZelmAudioEffect objects differing only in uuid, so the factory's choice follows
    // the descriptor and not the C++ class.
    Effect audio(0, 13), voice(0, 13, kZelmVoiceUuid), proxy(0, 13, kZelmVoiceProxyUuid),
        stream(0, 13, kZelmStreamTypeUuid);
    auto forAudio = ZelmHandlerFactory::Instance().HandlerCreate(&audio.context);
    ASSERT_EQ(forAudio.size(), 1u);
    EXPECT_NE(dynamic_cast<CZelmAudioHandler*>(forAudio[0].get()), nullptr);
    // One process-wide handler per kind.
    EXPECT_EQ(ZelmHandlerFactory::Instance().HandlerCreate(&audio.context)[0], forAudio[0]);
    auto forVoice = ZelmHandlerFactory::Instance().HandlerCreate(&voice.context);
    auto forProxy = ZelmHandlerFactory::Instance().HandlerCreate(&proxy.context);
    ASSERT_EQ(forVoice.size(), 1u);
    ASSERT_EQ(forProxy.size(), 1u);
    // Voice and proxy effects must share one handler, since it forwards the proxy's commands to
    // the voice effects registered with it.
    EXPECT_EQ(forVoice[0], forProxy[0]);
    EXPECT_NE(dynamic_cast<CZelmVoiceProxyHandler*>(forVoice[0].get()), nullptr);
    auto forStream = ZelmHandlerFactory::Instance().HandlerCreate(&stream.context);
    ASSERT_EQ(forStream.size(), 1u);
    EXPECT_NE(dynamic_cast<CZelmStreamTypeHandler*>(forStream[0].get()), nullptr);
    EXPECT_TRUE(ZelmHandlerFactory::Instance().HandlerCreate(nullptr).empty());
}

// Counts the commands that reach it.
class CountingEffect : public ZelmAudioEffect {
  public:
    explicit CountingEffect(const effect_descriptor_t* d)
        : ZelmAudioEffect(d, 0, 1, nullptr, nullptr) {}
    // Does not call the base class, so a command leaves no trace but its code, kept in order of
    // arrival.
    int32_t Command(ZelmContext*, uint32_t code, uint32_t, void*, uint32_t*, void*) override {
        m_vCodes.push_back(code);
        return 0;
    }
    std::vector<uint32_t> m_vCodes;
};

TEST(VoiceProxyHandler, CommandsToTheProxyReachEveryVoiceEffect) {
    zelmtest::CommandThreadScope commandThread;
    CIniFile conf;
    CZelmVoiceProxyHandler handler(conf);
    effect_descriptor_t d{};
    // All share one descriptor; their roles come from the uuid given to CreateEffect.
    CountingEffect proxyFx(&d), voiceAFx(&d), voiceBFx(&d), strangerFx(&d);
    ZelmContext proxy{nullptr, &proxyFx}, voiceA{nullptr, &voiceAFx}, voiceB{nullptr, &voiceBFx},
        stranger{nullptr, &strangerFx};
    // One voice effect is registered before the proxy and one after, so forwarding is shown not to
    // depend on the order.
    handler.CreateEffect(&voiceA, &kZelmVoiceUuid, 1, 1, nullptr);
    handler.CreateEffect(&proxy, &kZelmVoiceProxyUuid, 0, 1, nullptr);
    handler.CreateEffect(&voiceB, &kZelmVoiceUuid, 2, 1, nullptr);
    handler.CreateEffect(&stranger, &kZelmAudioUuid, 0, 1, nullptr);
    EXPECT_EQ(handler.GetProxyEffect(), &proxy);
    EXPECT_EQ(handler.GetVoiceEffects().size(), 2u);
    EXPECT_EQ(voiceAFx.GetPresetSet(), handler.GetPresetSet());
    EXPECT_EQ(proxyFx.GetPresetSet(), handler.GetPresetSet());

    handler.Command(&proxy, EFFECT_CMD_ENABLE, 0, nullptr, nullptr, nullptr);
    // A command to a voice effect is not passed on: DISABLE appears in neither list below.
    handler.Command(&voiceA, EFFECT_CMD_DISABLE, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(voiceAFx.m_vCodes, std::vector<uint32_t>{EFFECT_CMD_ENABLE});
    EXPECT_EQ(voiceBFx.m_vCodes, std::vector<uint32_t>{EFFECT_CMD_ENABLE});
    EXPECT_TRUE(proxyFx.m_vCodes.empty());  // the proxy answered on its own
    EXPECT_TRUE(strangerFx.m_vCodes.empty());

    handler.ReleaseEffect(&proxy);
    EXPECT_EQ(handler.GetProxyEffect(), nullptr);
    // With the proxy released, the same context no longer forwards; voiceB keeps the single code
    // from before.
    handler.Command(&proxy, EFFECT_CMD_ENABLE, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(voiceBFx.m_vCodes.size(), 1u);
    handler.ReleaseEffect(&voiceA);
    // The stranger was never among the voice effects, so only voiceA's release lowers the count,
    // from 2 to 1.
    handler.ReleaseEffect(&stranger);
    EXPECT_EQ(handler.GetVoiceEffects().size(), 1u);
}

}  // namespace
}  // namespace OrvexFX
