// The audio path's word of things to do beyond the engine call: a run of
// blocks the engine refuses is reported once, with its length, and the
// blocks after it reach the engine again; a later run is a new report. The
// engine's descriptors: one per channel of every configuration in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Shared/ZelmEffects/EffectAudioPath.h"

namespace OrvexFX {
namespace {

// An engine that takes or refuses each block as its script says.
struct ScriptedEngine {
    std::string answers;  // 'A' takes the block, 'R' refuses it
    size_t calls = 0;
    static ALGFX_BOOL Process(HALGFX hAlg, const ALGFX_BUFFER*, ALGFX_BUFFER*, uint32_t) {
        auto* self = reinterpret_cast<ScriptedEngine*>(hAlg);
        const char answer = self->answers[self->calls % self->answers.size()];
        ++self->calls;
        return answer == 'A' ? 1 : 0;
    }
};

// An engine that reads the descriptors of as many channels as the test
// configured, and keeps what they said.
struct DescriptorEngine {
    uint32_t channels = 0;
    std::vector<ALGFX_BUFFER> in, out;  // of the last block
    static ALGFX_BOOL Process(HALGFX hAlg, const ALGFX_BUFFER* pIn, ALGFX_BUFFER* pOut, uint32_t) {
        auto* self = reinterpret_cast<DescriptorEngine*>(hAlg);
        self->in.assign(pIn, pIn + self->channels);
        self->out.assign(pOut, pOut + self->channels);
        return 1;
    }
};

effect_config_t Pcm16(uint32_t channelMask) {
    effect_config_t config;
    std::memset(&config, 0, sizeof(config));
    for (buffer_config_t* side : {&config.inputCfg, &config.outputCfg}) {
        side->samplingRate = 48000;
        side->channels = channelMask;
        side->format = AUDIO_FORMAT_PCM_16_BIT;
        side->accessMode = EFFECT_BUFFER_ACCESS_WRITE;
    }
    return config;
}

effect_config_t StereoPcm16() {
    return Pcm16(AUDIO_CHANNEL_OUT_STEREO);
}

TEST(EffectAudioPath, EachRefusalRunIsReportedOnceAndTheEngineTakesTheBlocksAfterIt) {
    struct Case {
        const char* answers;  // the engine's answer to each block in turn
        const char* reports;  // after each block: 'n' a new run reported, '.' none
        uint32_t refused;
    };
    const Case cases[] = {
        {"AAAA", "....", 0},
        {"ARRA", ".n..", 2},
        {"RARRA", "n.n..", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        ScriptedEngine engine{c.answers};
        const AlgFxProcessEntry entry{&ScriptedEngine::Process, reinterpret_cast<HALGFX>(&engine)};
        EffectAudioPath path;
        path.Prepare(StereoPcm16());
        path.AcceptEngine(&entry);
        path.SetEngineWanted(true);
        std::vector<int16_t> in(2 * 32, 7), out(2 * 32);
        std::string reports;
        for (size_t i = 0; c.answers[i] != '\0'; ++i) {
            std::fill(out.begin(), out.end(), 0);
            audio_buffer_t bin{32, {in.data()}};
            audio_buffer_t bout{32, {out.data()}};
            EXPECT_EQ(path.Process(&bin, &bout), c.answers[i] == 'A' ? 0 : -1) << "block " << i;
            // A refused block still passes, copied by the library.
            if (c.answers[i] == 'R') {
                EXPECT_EQ(out, in) << "block " << i;
            }
            uint32_t blocks = 0;
            reports += path.TakeRefusalRun(&blocks) ? 'n' : '.';
        }
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(engine.calls, std::strlen(c.answers)) << "every block went to the engine";
        EXPECT_EQ(path.GetRefusedBlocks(), c.refused);
    }
}

// Stereo descriptors are held inline, wider layouts on the heap: a path
// configured back and forth across that line still describes every channel
// of every block.
TEST(EffectAudioPath, EveryChannelIsDescribedAcrossConfigurationsOfAnyWidth) {
    DescriptorEngine engine;
    const AlgFxProcessEntry entry{&DescriptorEngine::Process, reinterpret_cast<HALGFX>(&engine)};
    EffectAudioPath path;
    constexpr size_t kFrames = 16;
    for (uint32_t channels : {1u, 2u, 8u, 2u, 3u, 12u, 6u}) {
        SCOPED_TRACE(channels);
        path.Prepare(Pcm16((1u << channels) - 1));
        path.AcceptEngine(&entry);
        path.SetEngineWanted(true);
        engine.channels = channels;
        std::vector<int16_t> in(channels * kFrames, 3), out(channels * kFrames);
        audio_buffer_t bin{kFrames, {in.data()}};
        audio_buffer_t bout{kFrames, {out.data()}};
        ASSERT_EQ(path.Process(&bin, &bout), 0);
        ASSERT_EQ(engine.in.size(), channels);
        for (uint32_t c = 0; c < channels; ++c) {
            EXPECT_EQ(engine.in[c].m_pData, in.data() + c) << "channel " << c;
            EXPECT_EQ(engine.out[c].m_pData, out.data() + c) << "channel " << c;
            EXPECT_EQ(engine.in[c].m_nFrames, kFrames);
            EXPECT_EQ(engine.out[c].m_nFrames, kFrames);
            EXPECT_EQ(engine.in[c].m_nVersion, 1u);
            EXPECT_EQ(engine.out[c].m_nVersion, 1u);
        }
    }
}

}  // namespace
}  // namespace OrvexFX
