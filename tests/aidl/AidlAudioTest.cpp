// Audio through the adapter is the audio of the legacy call: the same
// signal through the main effect on the demo presets, once through AELI
// as the legacy framework calls it and once through the adapter's queues,
// block for block, in both channel layouts and several block sizes; and
// the adapter library itself, loaded as the AIDL effect factory loads it.
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AidlTestSupport.h"
#include "zplatform/HostControl.h"

namespace zelmtest {
namespace {

using zelmaidl::AidlHost;
using zelmaidl::Exception;
using zelmaidl::HalVersion;

// The primary output's io without a configuration file.
constexpr int32_t kPrimaryIo = 2;

std::vector<uint8_t> PresetLoad() {
    const std::string path = "/vendor/etc/demo.zps";
    // One string: {u8 10, u32 count, u8 9, u32 length, bytes}.
    std::vector<uint8_t> load(10 + path.size());
    const uint32_t one = 1, n = static_cast<uint32_t>(path.size());
    load[0] = 10;
    std::memcpy(&load[1], &one, 4);
    load[5] = 9;
    std::memcpy(&load[6], &n, 4);
    std::memcpy(&load[10], path.data(), path.size());
    return load;
}

// A few seconds' worth of a two-tone signal, interleaved.
std::vector<float> Signal(size_t frames, uint32_t channels) {
    std::vector<float> s(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            s[f * channels + c] =
                0.4f * std::sin(0.031f * static_cast<float>(f) * (1.0f + static_cast<float>(c))) +
                0.2f * std::sin(0.0021f * static_cast<float>(f));
    return s;
}

effect_config_t FloatConfig(uint32_t channels, size_t frames) {
    effect_config_t c{};
    c.inputCfg.samplingRate = c.outputCfg.samplingRate = 48000;
    c.inputCfg.channels = c.outputCfg.channels = (1u << channels) - 1u;
    c.inputCfg.format = c.outputCfg.format = AUDIO_FORMAT_PCM_FLOAT;
    c.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    c.outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
    c.inputCfg.mask = c.outputCfg.mask = EFFECT_CONFIG_ALL;
    c.inputCfg.buffer.frameCount = c.outputCfg.buffer.frameCount = frames;
    return c;
}

class AidlAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(LegacyLibrary(), nullptr);
        std::ifstream zps(ZELM_TEST_DEMO_ZPS, std::ios::binary);
        const std::string presets((std::istreambuf_iterator<char>(zps)),
                                  std::istreambuf_iterator<char>());
        ASSERT_TRUE(m_root.Write("vendor/etc/demo.zps", presets));
        zplatform::SetHostRoot(m_root.Path());
    }
    void TearDown() override { zplatform::SetHostRoot(""); }

    // Runs `signal` through one effect driven by `command` and `process`.
    template <typename Command, typename Process>
    static std::vector<float> Run(const std::vector<float>& signal, uint32_t channels,
                                  size_t frames, Command command, Process process) {
        effect_config_t config = FloatConfig(channels, frames);
        int32_t status = -1;
        uint32_t size = 4;
        EXPECT_EQ(command(EFFECT_CMD_INIT, 0, nullptr, &size, &status), 0);
        size = 4;
        EXPECT_EQ(command(EFFECT_CMD_SET_CONFIG, sizeof(config), &config, &size, &status), 0);
        uint32_t device = AUDIO_DEVICE_OUT_SPEAKER;
        size = 4;
        command(EFFECT_CMD_SET_DEVICE, sizeof(device), &device, &size, &status);
        int32_t mode = AUDIO_MODE_NORMAL;
        size = 4;
        command(EFFECT_CMD_SET_AUDIO_MODE, sizeof(mode), &mode, &size, &status);
        size = 4;
        EXPECT_EQ(command(EFFECT_CMD_ENABLE, 0, nullptr, &size, &status), 0);
        // As zelmfx does: the handler follows this effect.
        uint32_t on = 1;
        size = 4;
        EXPECT_EQ(command(0x10035, sizeof(on), &on, &size, &status), 0);
        std::vector<uint8_t> load = PresetLoad();
        size = 4;
        status = -1;
        EXPECT_EQ(command(0x10000, static_cast<uint32_t>(load.size()), load.data(), &size, &status),
                  0);
        EXPECT_EQ(status, 0);
        // Music plays: version 1, reason 1 (tracks added), one stream.
        uint8_t tracks[12 + 20] = {};
        const uint32_t head[3] = {1, 1, 1};
        std::memcpy(tracks, head, sizeof(head));
        const int32_t music = 3;
        std::memcpy(tracks + 12 + 12, &music, sizeof(music));
        size = 4;
        EXPECT_EQ(command(0x20002, sizeof(tracks), tracks, &size, &status), 0);
        // The demo's output gain at -3 dB in the current modes.
        uint8_t gain[16];
        const uint32_t id = 2;
        const double db = -3.0;
        const uint16_t current = 0xFFFF;
        std::memcpy(gain, &id, 4);
        std::memcpy(gain + 4, &db, 8);
        std::memcpy(gain + 12, &current, 2);
        std::memcpy(gain + 14, &current, 2);
        size = 4;
        EXPECT_EQ(command(0x1000D, sizeof(gain), gain, &size, &status), 0);
        EXPECT_EQ(status, 0);
        std::vector<float> out(signal.size());
        for (size_t at = 0; at + frames * channels <= signal.size(); at += frames * channels)
            EXPECT_EQ(process(signal.data() + at, out.data() + at, frames), 0);
        size = 4;
        command(EFFECT_CMD_DISABLE, 0, nullptr, &size, &status);
        return out;
    }

    TempDir m_root{"zelm_aidl_audio"};
};

TEST_F(AidlAudio, SameAudioAsTheLegacyCall) {
    const struct {
        uint32_t channels;
        size_t frames;
    } shapes[] = {{2, 256}, {2, 64}, {1, 480}, {2, 1024}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(::testing::Message() << s.channels << " channels, " << s.frames << " frames");
        const std::vector<float> signal = Signal(s.frames * 40, s.channels);
        effect_handle_t h = nullptr;
        // The master: session 0 on the primary output.
        ASSERT_EQ(LegacyLibrary()->create_effect(&kAudioUuid, 0, kPrimaryIo, &h), 0);
        const std::vector<float> legacy = Run(
            signal, s.channels, s.frames,
            [&](uint32_t code, uint32_t size, void* data, uint32_t* replySize, void* reply) {
                return (*h)->command(h, code, size, data, replySize, reply);
            },
            [&](const float* in, float* out, size_t frames) {
                audio_buffer_t a{}, b{};
                a.frameCount = b.frameCount = frames;
                a.f32 = const_cast<float*>(in);
                b.f32 = out;
                return (*h)->process(h, &a, &b);
            });
        LegacyLibrary()->release_effect(h);

        AidlHost host(HalVersion::V3, LegacyLibrary(), zelmaidl::VendorLayout::Whole);
        auto e = host.Create(kAudioUuid, 0, kPrimaryIo);
        ASSERT_NE(e, nullptr);
        const std::vector<float> adapted = Run(
            signal, s.channels, s.frames,
            [&](uint32_t code, uint32_t size, void* data, uint32_t* replySize, void* reply) {
                return host.Command(*e, code, size, data, replySize, reply);
            },
            [&](const float* in, float* out, size_t frames) {
                return host.Process(*e, in, frames, out);
            });
        EXPECT_EQ(host.Release(std::move(e)), 0);

        ASSERT_EQ(legacy.size(), adapted.size());
        float worst = 0.0f;
        bool changed = false;
        for (size_t i = 0; i < legacy.size(); ++i) {
            worst = std::max(worst, std::fabs(legacy[i] - adapted[i]));
            changed = changed || legacy[i] != signal[i];
        }
        EXPECT_LE(worst, 1e-6f);
        EXPECT_TRUE(changed);  // the presets did something to compare
    }
}

// The adapter library as the AIDL effect factory uses it: dlopen, the
// three functions by name, an effect created, opened, run and destroyed.
TEST(AidlLibrary, LoadsAndRunsAsTheFactoryUsesIt) {
    void* lib = dlopen(ZELM_AIDL_LIBRARY, RTLD_LAZY);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Create = int32_t (*)(const zelmaidl::Uuid*, std::shared_ptr<zelmaidl::EffectCore>*);
    using Query = int32_t (*)(const zelmaidl::Uuid*, zelmaidl::Descriptor*);
    using Destroy = int32_t (*)(const std::shared_ptr<zelmaidl::EffectCore>&);
    auto create = reinterpret_cast<Create>(dlsym(lib, "createEffect"));
    auto query = reinterpret_cast<Query>(dlsym(lib, "queryEffect"));
    auto destroy = reinterpret_cast<Destroy>(dlsym(lib, "destroyEffect"));
    ASSERT_TRUE(create != nullptr && query != nullptr && destroy != nullptr);
    EXPECT_EQ(dlsym(lib, "AELI"), nullptr);

    const zelmaidl::Uuid uuid = MainUuid();
    zelmaidl::Descriptor d;
    ASSERT_EQ(query(&uuid, &d), 0);
    EXPECT_TRUE(d.uuid == uuid);
    const zelmaidl::Uuid zero{};
    std::shared_ptr<zelmaidl::EffectCore> e;
    EXPECT_EQ(create(&zero, &e), static_cast<int32_t>(Exception::IllegalArgument));
    EXPECT_EQ(create(nullptr, &e), static_cast<int32_t>(Exception::IllegalArgument));
    ASSERT_EQ(create(&uuid, &e), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Open(DefaultCommon()), Exception::None);
    EXPECT_EQ(e->Command(zelmaidl::kCommandStart), Exception::None);
    auto* q = static_cast<zelmaidl::LocalQueues*>(e->Queues());
    std::vector<float> block(512, 0.1f);
    ASSERT_TRUE(q->Input()->Write(block.data(), block.size()));
    q->Wake(zelmaidl::DataReadyBit(e->Version()));
    zelmaidl::Status s;
    ASSERT_TRUE(q->ReadStatus(s, 5000));
    EXPECT_EQ(s.fmqConsumed, 512);
    EXPECT_EQ(s.fmqProduced, 512);
    // The host library is the latest version: destroy in any state.
    EXPECT_EQ(destroy(e), 0);
    EXPECT_EQ(e->GetState(), zelmaidl::State::Init);
    EXPECT_EQ(destroy(e), static_cast<int32_t>(Exception::IllegalArgument));
}

}  // namespace
}  // namespace zelmtest
