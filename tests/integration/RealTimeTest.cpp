// The audio path allocates nothing and takes no lock once configured: this
// program links the interposers of support/AudioPathInterposers.h (the
// global allocation functions, and pthread_mutex_lock where ThreadSanitizer
// does not own it), and counts the calls made on the test thread while
// blocks of every kind go through the effect's process entry, in the library
// as the audio server loads it. The same interposers make operator new fail
// on purpose, to show that an allocation failure inside the library comes
// out of an entry point as an error, not as an exception.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EffectLibraryFixture.h"
#include "TuneClient.h"
#include "support/AudioPathInterposers.h"

namespace zelmtest {
namespace {

constexpr uint8_t kPcm8 = 2;
constexpr uint8_t kPcm24Packed = 6;
constexpr uint8_t kUnknown = 9;

effect_config_t Config(uint8_t format, uint8_t access, uint32_t rate) {
    effect_config_t c{};
    c.inputCfg.samplingRate = c.outputCfg.samplingRate = rate;
    c.inputCfg.channels = c.outputCfg.channels = 0x3;
    c.inputCfg.format = c.outputCfg.format = format;
    c.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    c.outputCfg.accessMode = access;
    return c;
}

TEST_F(EffectLibraryTest, NoAllocationOrLockOnTheAudioPath) {
    // Big enough for every block below in every format.
    const size_t kFrames = 70000;  // larger than any scratch reservation
    std::vector<uint8_t> in(kFrames * 2 * 4, 1), out(kFrames * 2 * 4, 2);
    const uint8_t formats[] = {AUDIO_FORMAT_PCM_16_BIT,
                               AUDIO_FORMAT_PCM_FLOAT,
                               AUDIO_FORMAT_PCM_32_BIT,
                               AUDIO_FORMAT_PCM_8_24_BIT,
                               kPcm8,
                               kPcm24Packed,
                               kUnknown};
    const uint8_t accesses[] = {EFFECT_BUFFER_ACCESS_WRITE, EFFECT_BUFFER_ACCESS_ACCUMULATE};
    unsigned blocks = 0, accepted = 0;
    for (uint8_t format : formats) {
        for (uint8_t access : accesses) {
            // Accepted (16-bit and float at 48 kHz) and refused configurations.
            for (uint32_t rate : {48000u, 4000u}) {
                SCOPED_TRACE(::testing::Message() << "format " << int(format) << " access "
                                                  << int(access) << " rate " << rate);
                effect_handle_t h = Create();
                accepted += SetConfig(h, Config(format, access, rate)) == 0;
                // Write, accumulate, refused (unequal frames), empty and
                // oversized blocks, in place and not.
                const struct {
                    size_t inFrames, outFrames;
                    bool inPlace;
                } shapes[] = {{256, 256, false},
                              {256, 256, true},
                              {100, 256, false},
                              {0, 0, false},
                              {kFrames, kFrames, false}};
                ArmThisThread();
                for (const auto& s : shapes) {
                    for (int repeat = 0; repeat < 3; ++repeat) {
                        audio_buffer_t inBuf{s.inFrames, {in.data()}};
                        audio_buffer_t outBuf{s.outFrames, {s.inPlace ? in.data() : out.data()}};
                        (*h)->process(h, &inBuf, &outBuf);
                        ++blocks;
                    }
                }
                DisarmThisThread();
                EXPECT_EQ(Allocations(), 0u);
                EXPECT_EQ(Locks(), 0u);
                Release(h);
            }
        }
    }
    EXPECT_EQ(blocks, 7u * 2 * 2 * 5 * 3);
    EXPECT_EQ(accepted, 4u);  // the engine was there
#if !defined(ZELM_TEST_TSAN)
    // The counters count: a command does allocate and lock.
    effect_handle_t h = Create();
    ArmThisThread();
    SetConfig(h, Config(AUDIO_FORMAT_PCM_16_BIT, EFFECT_BUFFER_ACCESS_ACCUMULATE, 48000));
    DisarmThisThread();
    EXPECT_GE(Allocations(), 1u);
    EXPECT_GE(Locks(), 1u);
#endif
}

// A recording effect feeds its recorder from the audio thread: the blocks
// go into a preallocated pool, never through an allocation or a lock. The
// files it writes are checked by the recorder's own tests.
TEST_F(EffectLibraryTest, NoAllocationOrLockWhileRecording) {
    // Where the program cannot start itself again (an emulated target), the
    // fresh process is a fork, in which the emulator fails to start the
    // recorder's threads; the recorder's unit tests still run there.
    if (!CanStartAgain())
        GTEST_SKIP() << "needs a fresh program, not a fork";
    InFreshProcess([this] {
        LoadWithConfig("[Recording_tool]\nenabled=1\n");
        ASSERT_TRUE(m_root.Write("rec/.keep", ""));
        effect_handle_t h = Create(3, 13);
        ASSERT_EQ(SetConfig(h, Config(AUDIO_FORMAT_PCM_16_BIT, EFFECT_BUFFER_ACCESS_WRITE, 48000)),
                  0);
        char prefix[] = "/rec/fx";
        ASSERT_EQ(Cmd(h, 0x10007 /* RECORDING_ENABLE */, sizeof(prefix), prefix), 0);
        // Playback starts: version 1, reason 1 (tracks added), one stream.
        uint8_t tracks[12 + 20] = {};
        const uint32_t head[3] = {1, 1, 1};
        std::memcpy(tracks, head, sizeof(head));
        const int32_t stream = 3;
        std::memcpy(tracks + 12 + 12, &stream, sizeof(stream));
        ASSERT_EQ(Cmd(h, 0x20002 /* SET_AF_TRACKS_INFO */, sizeof(tracks), tracks), 0);

        std::vector<int16_t> in(2 * 256, 7), out(2 * 256);
        audio_buffer_t inBuf{256, {in.data()}};
        audio_buffer_t outBuf{256, {out.data()}};
        (*h)->process(h, &inBuf, &outBuf);  // the first block of the recording
        ArmThisThread();
        for (int i = 0; i < 200; ++i)
            (*h)->process(h, &inBuf, &outBuf);
        DisarmThisThread();
        EXPECT_EQ(Allocations(), 0u);
        EXPECT_EQ(Locks(), 0u);
        const uint32_t stopped[3] = {1, 4, 0};
        EXPECT_EQ(Cmd(h, 0x20002, sizeof(stopped), const_cast<uint32_t*>(stopped)), 0);
        // It did record: the writer has made the pair of files. (Some 32-bit
        // emulated hosts cannot list folders: there the test says it skipped
        // the check.)
        size_t files = 0;
        bool listed = true;
        for (int i = 0; i < 200 && files < 2 && listed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            files = 0;
            std::error_code ec;
            for (std::filesystem::directory_iterator it(m_root.Path("rec"), ec), end;
                 !ec && it != end; it.increment(ec))
                files += it->path().filename().string().rfind("fx_", 0) == 0;
            listed = !ec;
        }
        if (!listed)
            GTEST_SKIP() << "this host cannot list the recording folder: the files are not counted";
        EXPECT_EQ(files, 2u);
    });
}

// A loopback port nobody listens on now.
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    int port = -1;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

// Blocks go on while the tuning server is kept busy by four clients sending
// sets of the demo's output gain in the three request forms, as fast as the
// server reads them: the audio path still allocates nothing and takes no
// lock. (bench_tuning_live shows the sets applied, on an active pair.)
TEST_F(EffectLibraryTest, NoAllocationOrLockWhileTheTuningServerIsSaturated) {
    if (!CanStartAgain())
        GTEST_SKIP() << "needs a fresh program, not a fork";
    InFreshProcess([this] {
        const int port = FreePort();
        ASSERT_GT(port, 0);
        LoadWithConfig("[TCPIP]\nTCPIP_ENABLE=1\nZAM_PORT=" + std::to_string(port) +
                       "\nZVM_PORT=0\n");
        effect_handle_t h = Create();
        ASSERT_EQ(SetConfig(h, Config(AUDIO_FORMAT_PCM_16_BIT, EFFECT_BUFFER_ACCESS_WRITE, 48000)),
                  0);
        ASSERT_EQ(Cmd(h, EFFECT_CMD_ENABLE), 0);
        // The demo presets (a copy of them is kept with the fuzzing seeds).
        std::ifstream zps(ZELM_TEST_DEMO_ZPS, std::ios::binary);
        const std::string presets((std::istreambuf_iterator<char>(zps)),
                                  std::istreambuf_iterator<char>());
        ASSERT_FALSE(presets.empty());
        ASSERT_TRUE(m_root.Write("vendor/etc/demo.zps", presets));
        std::vector<uint8_t> load = LoadPresetsPayload("/vendor/etc/demo.zps");
        int32_t status = -1;
        ASSERT_EQ(StatusCmd(h, 0x10000 /* LOAD_PRESETS_FROM_FILE */,
                            static_cast<uint32_t>(load.size()), load.data(), &status),
                  0);
        ASSERT_EQ(status, 0);
        const std::string address = "127.0.0.1:" + std::to_string(port);
        // The server starts on a thread of the library's own.
        bool up = false;
        for (int i = 0; i < 500 && !up; ++i) {
            zelmfx::TuneClient probe;
            std::string error;
            up = probe.Connect(address, false, error);
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(up);

        const uint32_t kId = 2;  // the demo's output gain
        std::atomic<bool> stop{false}, failed{false};
        std::atomic<long> sent{0};
        std::vector<std::thread> clients;
        const zelmfx::TuneForm forms[] = {zelmfx::TuneForm::V1, zelmfx::TuneForm::V2,
                                          zelmfx::TuneForm::Text, zelmfx::TuneForm::V1};
        for (zelmfx::TuneForm form : forms) {
            clients.emplace_back([&, form] {
                zelmfx::TuneClient client;
                std::string error;
                if (!client.Connect(address, false, error)) {
                    failed.store(true);
                    return;
                }
                // Bursts of 32 sets; a send returns once the bytes are in the
                // socket, so bursts keep going only while the server reads.
                zelmfx::TuneRequest set;
                set.kind = zelmfx::TuneRequest::Set;
                set.ids = {kId};
                zelmfx::TuneBytes burst;
                for (int n = 0; n < 32; ++n) {
                    set.values = {-1.0 + 0.5 * (n % 2)};
                    std::vector<zelmfx::TuneBytes> one;
                    if (!zelmfx::EncodeTuneRequest(set, form, one, error)) {
                        ADD_FAILURE() << error;
                        failed.store(true);
                        return;
                    }
                    burst.form = one[0].form;
                    burst.bytes += one[0].bytes;
                }
                while (!stop.load()) {
                    if (!client.Send(burst, error)) {
                        ADD_FAILURE() << zelmfx::TuneFormName(form) << ": " << error;
                        failed.store(true);
                        return;
                    }
                    sent.fetch_add(32);
                }
            });
        }
        std::vector<int16_t> in(2 * 256, 7), out(2 * 256);
        audio_buffer_t inBuf{256, {in.data()}};
        audio_buffer_t outBuf{256, {out.data()}};
        (*h)->process(h, &inBuf, &outBuf);  // the first block wakes the effect up
        while (sent.load() == 0 && !failed.load())
            std::this_thread::yield();
        const long before = sent.load();
        ArmThisThread();
        for (int i = 0; i < 2000 && !failed.load(); ++i) {
            (*h)->process(h, &inBuf, &outBuf);
            std::this_thread::yield();
        }
        DisarmThisThread();
        const long during = sent.load() - before;
        stop.store(true);
        for (std::thread& t : clients)
            t.join();
        EXPECT_FALSE(failed.load());
        EXPECT_GT(during, 0);
        EXPECT_EQ(Allocations(), 0u);
        EXPECT_EQ(Locks(), 0u);
    });
}

// Every allocation of a create, in turn, fails: create answers -ENOMEM and
// leaves nothing behind (the leak checker would say), until it has memory
// enough. A command that runs out of memory answers -ENOMEM too, and the
// effect stays usable.
TEST_F(EffectLibraryTest, AllocationFailuresAnswerErrors) {
    // The process-wide objects (manager, logger, engine) are built by a first
    // create; this test is about the effects.
    Release(Create());
    effect_handle_t h = nullptr;
    int32_t status = -1;
    for (unsigned failAt = 1; status != 0; ++failAt) {
        ASSERT_LT(failAt, 1000u);
        h = nullptr;
        FailAllocationAt(failAt);
        ArmThisThread();
        status = m_lib->create_effect(&kAudioUuid, 0, 13, &h);
        DisarmThisThread();
        FailAllocationAt(0);
        if (status != 0) {
            EXPECT_EQ(status, -ENOMEM) << failAt;
            EXPECT_EQ(h, nullptr) << failAt;
        }
    }
    ASSERT_NE(h, nullptr);
    m_effects.push_back(h);

    effect_config_t config =
        Config(AUDIO_FORMAT_PCM_16_BIT, EFFECT_BUFFER_ACCESS_ACCUMULATE, 48000);
    int32_t reply = 99;
    uint32_t replySize = sizeof(reply);
    FailAllocationAt(1);
    ArmThisThread();
    const int32_t result =
        (*h)->command(h, EFFECT_CMD_SET_CONFIG, sizeof(config), &config, &replySize, &reply);
    DisarmThisThread();
    FailAllocationAt(0);
    EXPECT_EQ(result, -ENOMEM);
    // The effect works on: the same command with memory succeeds, and blocks
    // are added to the output.
    EXPECT_EQ(SetConfig(h, config), 0);
    std::vector<int16_t> in = {1, 2, 3, 4}, out = {10, 20, 30, 40};
    audio_buffer_t inBuf{2, {in.data()}}, outBuf{2, {out.data()}};
    EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
    EXPECT_EQ(out, (std::vector<int16_t>{11, 22, 33, 44}));
}

}  // namespace
}  // namespace zelmtest
