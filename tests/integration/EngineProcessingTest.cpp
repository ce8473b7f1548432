// The main effect configures and processes through the reference engine, and
// still passes audio when the engine refuses a format or is missing.
#include <string.h>

#include <cmath>

#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

template <typename T>
std::vector<T> TestSignal(size_t samples) {
    std::vector<T> v(samples);
    for (size_t i = 0; i < samples; ++i) {
        double x = 0.8 * std::sin(0.05 * static_cast<double>(i)) * (i % 3 == 0 ? -1 : 1);
        if constexpr (std::is_same_v<T, float>) {
            v[i] = static_cast<float>(x);
        } else {
            v[i] = static_cast<T>(x * 32767);
        }
    }
    return v;
}

TEST_F(EffectLibraryTest, ReferenceEnginePassesDefaultsBitExactly) {
    struct Case {
        uint8_t format;
        uint32_t mask;
    } cases[] = {{AUDIO_FORMAT_PCM_16_BIT, 0x3}, {AUDIO_FORMAT_PCM_FLOAT, 0xff}};
    for (const Case& c : cases) {
        effect_handle_t h = Create();
        ASSERT_EQ(SetConfig(h, MakeConfig(c.format, c.mask, c.mask, EFFECT_BUFFER_ACCESS_WRITE)),
                  0);
        // A later configuration re-initialises and still succeeds.
        ASSERT_EQ(SetConfig(h, MakeConfig(c.format, c.mask, c.mask, EFFECT_BUFFER_ACCESS_WRITE)),
                  0);
        const size_t frames = 256;
        const size_t samples = frames * static_cast<size_t>(__builtin_popcount(c.mask));
        if (c.format == AUDIO_FORMAT_PCM_16_BIT) {
            auto in = TestSignal<int16_t>(samples);
            std::vector<int16_t> out(samples, 0x55);
            audio_buffer_t inBuf{frames, {in.data()}};
            audio_buffer_t outBuf{frames, {out.data()}};
            EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
            EXPECT_EQ(in, out);
        } else {
            auto in = TestSignal<float>(samples);
            std::vector<float> out(samples, 9.0f);
            audio_buffer_t inBuf{frames, {in.data()}};
            audio_buffer_t outBuf{frames, {out.data()}};
            EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
            EXPECT_EQ(memcmp(in.data(), out.data(), samples * sizeof(float)), 0);
        }
    }
}

TEST_F(EffectLibraryTest, RefusedFormatStillPassesAudio) {
    effect_handle_t h = Create();
    // Unequal channel counts are beyond the engine.
    EXPECT_EQ(
        SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x1, 0x3, EFFECT_BUFFER_ACCESS_WRITE)),
        -1);
    std::vector<int16_t> in = {100, 200, 300, 400};
    std::vector<int16_t> out(8, 7);
    audio_buffer_t inBuf{4, {in.data()}};
    audio_buffer_t outBuf{4, {out.data()}};
    zplatform::StartLogCapture();
    EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
    EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
    EXPECT_TRUE(zplatform::StopLogCapture().empty());  // nothing from the audio thread
    EXPECT_EQ(out, (std::vector<int16_t>{100, 200, 300, 400, 0, 0, 0, 0}));
    // The next command logs the run of refusals once, with its length.
    const std::string error =
        "ORVEX ZELMAUDIO ERROR : process invalid PCM format, supported only stereo and mono (";
    auto reported = [&](const std::vector<zplatform::LogLine>& lines) {
        std::vector<std::string> counts;
        for (const auto& l : lines)
            if (l.text.rfind(error, 0) == 0)
                counts.push_back(l.text.substr(error.size()));
        return counts;
    };
    zplatform::StartLogCapture();
    Cmd(h, EFFECT_CMD_ENABLE);
    Cmd(h, EFFECT_CMD_ENABLE);
    EXPECT_EQ(reported(zplatform::StopLogCapture()), std::vector<std::string>{"2 blocks)"});

    // A processed block ends the run; the next refusal starts another one,
    // which is reported again.
    ASSERT_EQ(
        SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_WRITE)), 0);
    audio_buffer_t stereoIn{2, {in.data()}};
    audio_buffer_t stereoOut{2, {out.data()}};
    audio_buffer_t oneFrame{1, {out.data()}};
    EXPECT_EQ((*h)->process(h, &stereoIn, &stereoOut), 0);
    (*h)->process(h, &stereoIn, &oneFrame);  // unequal frame counts: copied, not a refusal
    ASSERT_EQ(
        SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x1, 0x3, EFFECT_BUFFER_ACCESS_WRITE)),
        -1);
    zplatform::StartLogCapture();
    EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
    Cmd(h, EFFECT_CMD_ENABLE);
    EXPECT_EQ(reported(zplatform::StopLogCapture()), std::vector<std::string>{"1 blocks)"});
}

// A copy of the library in a folder of its own, where no engine is found (in
// a process of its own: one that loaded the engine would hand it over).
TEST(EngineMissing, EffectsCopyAudioAndRefuseConfiguration) {
    RunInFreshProcess([] {
        TempDir dir("zelm_noengine");
        ASSERT_TRUE(dir.CopyIn(ZELM_EFFECT_LIBRARY));
        ASSERT_TRUE(dir.CopyIn(std::string(ZELM_LIBRARY_DIR) + "/libzelmsys.so"));
        void* handle = dlopen(dir.Path("libzelmeffect-cembedded.so").c_str(), RTLD_NOW);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto* aeli = static_cast<audio_effect_library_t*>(dlsym(handle, "AELI"));
        ASSERT_NE(aeli, nullptr);
        effect_handle_t h = nullptr;
        ASSERT_EQ(aeli->create_effect(&kAudioUuid, 0, 13, &h), 0);
        effect_config_t config{};
        config.inputCfg.samplingRate = config.outputCfg.samplingRate = 48000;
        config.inputCfg.channels = config.outputCfg.channels = 0x3;
        config.inputCfg.format = config.outputCfg.format = AUDIO_FORMAT_PCM_16_BIT;
        int32_t status = 1;
        uint32_t replySize = sizeof(status);
        EXPECT_EQ(
            (*h)->command(h, EFFECT_CMD_SET_CONFIG, sizeof(config), &config, &replySize, &status),
            -1);
        EXPECT_EQ(status, -1);
        std::vector<int16_t> in = {1, -2, 3, -4};
        std::vector<int16_t> out(4, 0);
        audio_buffer_t inBuf{2, {in.data()}};
        audio_buffer_t outBuf{2, {out.data()}};
        EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
        EXPECT_EQ(in, out);
        EXPECT_EQ(aeli->release_effect(h), 0);
    });
}

}  // namespace
}  // namespace zelmtest
