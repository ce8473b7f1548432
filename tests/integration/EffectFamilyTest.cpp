// The four effect types through the library record, as a phone's audio
// server creates them: each is created and answers, and the library's
// threads do not grow with the number of effects.
#include <dirent.h>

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

}  // namespace
}  // namespace zelmtest
