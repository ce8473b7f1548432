// The four effect types through the library record, as a phone's audio
// server creates them: each is created and answers, the library's threads
// do not grow with the number of effects, and a session effect takes over
// the master's state.
#include <dirent.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

size_t ThreadCount() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

const effect_uuid_t* const kKinds[] = {&kStreamTypeUuid, &kAudioUuid, &kVoiceUuid,
                                       &kVoiceProxyUuid};

TEST_F(EffectLibraryTest, EveryEffectTypeIsCreatedAndDescribesItself) {
    for (const effect_uuid_t* uuid : kKinds) {
        effect_handle_t h = Create(7, 21, *uuid);
        ASSERT_NE(h, nullptr);
        effect_descriptor_t d{};
        EXPECT_EQ((*h)->get_descriptor(h, &d), 0);
        EXPECT_EQ(memcmp(&d.uuid, uuid, sizeof(d.uuid)), 0);
        int32_t status = -7;
        EXPECT_EQ(StatusCmd(h, EFFECT_CMD_INIT, 0, nullptr, &status), 0);
        EXPECT_EQ(status, 0);
    }
}

// Many effects of every kind, each processing: no thread of its own. (In
// this test's process: the count is compared with itself, and a process of
// its own would be a fork under qemu-user, whose thread start fails there.)
TEST_F(EffectLibraryTest, ThreadCountDoesNotGrowWithTheEffects) {
    auto createOneOfEach = [&](int32_t session) {
        for (const effect_uuid_t* uuid : kKinds) {
            effect_handle_t h = Create(session, 13, *uuid);
            ASSERT_NE(h, nullptr);
            int16_t in[2 * 32] = {}, out[2 * 32] = {};
            audio_buffer_t bin{32, {in}}, bout{32, {out}};
            (*h)->process(h, &bin, &bout);
        }
    };
    createOneOfEach(1);
    // Whatever starts on first use (the tick thread, the client pipe's
    // workers) has started by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const size_t threads = ThreadCount();
    for (int32_t session = 2; session <= 32; ++session)
        createOneOfEach(session);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(ThreadCount(), threads);
}

// An application turns device following off and picks the output mode
// itself; a session that starts afterwards has its SET_DEVICE suppressed,
// so it takes the master's modes: it answers them, and processes as an
// effect told that pair does.
TEST_F(EffectLibraryTest, ASessionStartedWhileDeviceFollowingIsOffPlaysTheMastersPair) {
    const int32_t kPrimaryIo = 2;  // the default platform level's primary output
    auto start = [&](int32_t session) {
        effect_handle_t h = Create(session, kPrimaryIo);
        EXPECT_NE(h, nullptr);
        int32_t status = -7;
        EXPECT_EQ(StatusCmd(h, EFFECT_CMD_INIT, 0, nullptr, &status), 0);
        EXPECT_EQ(
            SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_WRITE)),
            0);
        uint32_t speaker = 0x2, normal = 0;
        EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_DEVICE, sizeof(speaker), &speaker), 0);
        EXPECT_EQ(Cmd(h, EFFECT_CMD_SET_AUDIO_MODE, sizeof(normal), &normal), 0);
        EXPECT_EQ(StatusCmd(h, EFFECT_CMD_ENABLE, 0, nullptr, &status), 0);
        return h;
    };
    // {tag, om, sm, user sm}, or -1.
    auto modes = [](effect_handle_t h) {
        uint8_t reply[12] = {};
        uint32_t size = sizeof(reply);
        const int32_t result =
            Cmd(h, 0x10004 /* GET_PARAMETERS_FOR_GUI */, 0, nullptr, &size, reply);
        uint16_t om = 0, sm = 0;
        std::memcpy(&om, reply + 4, 2);
        std::memcpy(&sm, reply + 6, 2);
        return result != 0 ? std::to_string(result)
                           : "om " + std::to_string(om) + " sm " + std::to_string(sm);
    };
    effect_handle_t master = start(0);
    ASSERT_NE(master, nullptr);
    // The demo presets (a copy of them is kept with the fuzzing seeds).
    std::vector<uint8_t> load = LoadPresetsPayload(ZELM_TEST_DEMO_ZPS);
    int32_t status = -7;
    ASSERT_EQ(StatusCmd(master, 0x10000 /* LOAD_PRESETS_FROM_FILE */,
                        static_cast<uint32_t>(load.size()), load.data(), &status),
              0);
    ASSERT_EQ(modes(master), "om 1 sm 2");
    // Device following off, headphones chosen by the application.
    ASSERT_EQ(StatusCmd(master, 0x1001A /* AF_DEVICE_DISABLE */, 0, nullptr, &status), 0);
    uint16_t headphones = 2;
    ASSERT_EQ(StatusCmd(master, 0x10008 /* SET_OM */, sizeof(headphones), &headphones, &status), 0);
    ASSERT_EQ(modes(master), "om 2 sm 2");

    effect_handle_t session = start(41);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(modes(session), "om 2 sm 2");
    // It sounds as an effect told the pair directly does.
    effect_handle_t told = start(42);
    ASSERT_NE(told, nullptr);
    ASSERT_EQ(StatusCmd(told, 0x10008 /* SET_OM */, sizeof(headphones), &headphones, &status), 0);
    ASSERT_EQ(modes(told), "om 2 sm 2");
    std::vector<int16_t> in(2 * 256);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>(8000.0 * std::sin(0.05 * static_cast<double>(i / 2)));
    std::vector<int16_t> outSession(in.size()), outTold(in.size());
    audio_buffer_t bin{256, {in.data()}}, bSession{256, {outSession.data()}},
        bTold{256, {outTold.data()}};
    for (int block = 0; block < 20; ++block) {
        ASSERT_EQ((*session)->process(session, &bin, &bSession), 0);
        ASSERT_EQ((*told)->process(told, &bin, &bTold), 0);
    }
    EXPECT_NE(outSession, in);
    EXPECT_EQ(outSession, outTold);
}

}  // namespace
}  // namespace zelmtest
