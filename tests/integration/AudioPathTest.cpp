// Sequences of SET_CONFIG, accepted and refused, each followed by blocks of
// every shape, through the effect ABI with the reference engine. Buffers
// have exactly the size the current configuration gives them, so that
// AddressSanitizer catches any access outside them, by the engine or by the
// library's copy. The output is checked against a plain model: what the
// engine leaves unchanged (its default pass-through) and what the library
// copies or adds are the same bytes.
#include <string.h>

#include <cmath>
#include <limits>

#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

constexpr uint8_t kPcm8 = 2;
constexpr uint8_t kPcm24Packed = 6;

size_t SampleSize(uint8_t format) {
    switch (format) {
        case kPcm8:
            return 1;
        case AUDIO_FORMAT_PCM_16_BIT:
            return 2;
        case kPcm24Packed:
            return 3;
        case AUDIO_FORMAT_PCM_32_BIT:
        case AUDIO_FORMAT_PCM_8_24_BIT:
        case AUDIO_FORMAT_PCM_FLOAT:
            return 4;
        default:
            return 0;  // not sized: the library never touches such a buffer
    }
}

struct Side {
    uint8_t format;
    uint32_t mask;
    size_t Channels() const { return static_cast<size_t>(__builtin_popcount(mask)); }
    size_t FrameBytes() const { return Channels() * SampleSize(format); }
};

struct Step {
    Side in, out;
    uint32_t rate;
    uint8_t access;
    int32_t status;           // the SET_CONFIG answer expected
    size_t configFrames = 0;  // buffer.frameCount of the configuration
};

constexpr uint8_t W = EFFECT_BUFFER_ACCESS_WRITE;
constexpr uint8_t A = EFFECT_BUFFER_ACCESS_ACCUMULATE;
constexpr uint8_t F = AUDIO_FORMAT_PCM_FLOAT;
constexpr uint8_t P16 = AUDIO_FORMAT_PCM_16_BIT;

effect_config_t ConfigOf(const Step& s) {
    effect_config_t c{};
    c.inputCfg.samplingRate = c.outputCfg.samplingRate = s.rate;
    c.inputCfg.channels = s.in.mask;
    c.inputCfg.format = s.in.format;
    c.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    c.inputCfg.mask = c.outputCfg.mask = EFFECT_CONFIG_ALL;
    c.outputCfg.channels = s.out.mask;
    c.outputCfg.format = s.out.format;
    c.outputCfg.accessMode = s.access;
    c.outputCfg.buffer.frameCount = s.configFrames;
    return c;
}

template <typename T, typename Wide>
void AddSaturating(const uint8_t* src, uint8_t* dst, size_t bytes) {
    for (size_t i = 0; i + sizeof(T) <= bytes; i += sizeof(T)) {
        T a, b;
        memcpy(&a, src + i, sizeof(T));
        memcpy(&b, dst + i, sizeof(T));
        Wide sum = static_cast<Wide>(a) + b;
        sum = std::min<Wide>(std::max<Wide>(sum, std::numeric_limits<T>::min()),
                             std::numeric_limits<T>::max());
        T r = static_cast<T>(sum);
        memcpy(dst + i, &r, sizeof(T));
    }
}

// What the output must hold after a block that the engine passed through
// unchanged or the library copied: the input's bytes as far as both go, the
// rest silence; in accumulate mode those bytes added to what it held.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& in, size_t inBytes,
                              const std::vector<uint8_t>& before, size_t outBytes, uint8_t format,
                              bool accumulate) {
    std::vector<uint8_t> copy(outBytes, format == kPcm8 ? 0x80 : 0);
    std::copy_n(in.begin(), std::min(inBytes, outBytes), copy.begin());
    std::vector<uint8_t> out = before;
    if (!accumulate) {
        std::copy(copy.begin(), copy.end(), out.begin());
    } else if (format == P16) {
        AddSaturating<int16_t, int32_t>(copy.data(), out.data(), outBytes);
    } else if (format == AUDIO_FORMAT_PCM_32_BIT || format == AUDIO_FORMAT_PCM_8_24_BIT) {
        AddSaturating<int32_t, int64_t>(copy.data(), out.data(), outBytes);
    } else if (format == F) {
        for (size_t i = 0; i + 4 <= outBytes; i += 4) {
            float a, b;
            memcpy(&a, copy.data() + i, 4);
            memcpy(&b, out.data() + i, 4);
            b += a;
            memcpy(out.data() + i, &b, 4);
        }
    }
    return out;
}

// Finite, moderate samples of any format, so that float sums compare
// bit for bit.
std::vector<uint8_t> Signal(size_t bytes, uint8_t format, uint32_t seed) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<uint8_t>((i * 131 + seed * 17) >> 1);
    if (format == F) {
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            float x = 0.7f * std::sin(0.01f * static_cast<float>(i + seed));
            memcpy(v.data() + i, &x, 4);
        }
    }
    return v;
}

class AudioPathTest : public EffectLibraryTest {
  protected:
    // Blocks of every shape after one configuration step.
    void RunBlocks(effect_handle_t h, const Step& s) {
        const bool accumulate = s.access == A;
        // The engine's pass-through leaves a block as the library's copy would
        // when both sides have the same layout; with another layout it
        // converts, and only the absence of stray accesses is checked.
        const bool modelled =
            s.status != 0 || (s.in.format == s.out.format && s.in.mask == s.out.mask);
        const struct {
            size_t inFrames, outFrames;
        } shapes[] = {{64, 64}, {40, 64}, {64, 40}, {0, 0}, {1, 0}, {70000, 70000}};
        for (const auto& shape : shapes) {
            SCOPED_TRACE(::testing::Message()
                         << "block " << shape.inFrames << "/" << shape.outFrames);
            const size_t inBytes = shape.inFrames * s.in.FrameBytes();
            const size_t outBytes = shape.outFrames * s.out.FrameBytes();
            // A side the library cannot size still gets a buffer: one that it
            // must not touch.
            std::vector<uint8_t> in = Signal(inBytes != 0 ? inBytes : 4, s.in.format, 1);
            std::vector<uint8_t> out = Signal(outBytes != 0 ? outBytes : 4, s.out.format, 2);
            const std::vector<uint8_t> before = out;
            audio_buffer_t inBuf{shape.inFrames, {in.data()}};
            audio_buffer_t outBuf{shape.outFrames, {out.data()}};
            EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
            EXPECT_EQ(in, Signal(in.size(), s.in.format, 1)) << "input written";
            if (modelled || shape.inFrames != shape.outFrames) {
                std::vector<uint8_t> expected =
                    Expected(in, inBytes, before, outBytes, s.out.format, accumulate);
                if (outBytes == 0)
                    expected = before;
                ASSERT_EQ(out, expected);
            }
        }
        // Frame counts whose byte size overflows touch nothing (a count that
        // fits but exceeds the buffer is a lie no callee can detect).
        if (std::max(s.in.FrameBytes(), s.out.FrameBytes()) >= 2) {
            std::vector<uint8_t> in(16, 1), out(16, 2);
            for (size_t frames : {SIZE_MAX, SIZE_MAX / 2 + 1}) {
                audio_buffer_t inBuf{frames, {in.data()}};
                audio_buffer_t outBuf{frames, {out.data()}};
                EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
                EXPECT_EQ(out, std::vector<uint8_t>(16, 2));
            }
        }
        // In place (one layout on both sides): nothing to add, nothing changes.
        if (s.in.format == s.out.format && s.in.mask == s.out.mask) {
            std::vector<uint8_t> block = Signal(32 * s.out.FrameBytes(), s.out.format, 3);
            const std::vector<uint8_t> kept = block;
            audio_buffer_t b{32, {block.data()}};
            EXPECT_EQ((*h)->process(h, &b, &b), 0);
            EXPECT_EQ(block, kept);
        }
    }
    void RunSequence(const std::vector<Step>& steps) {
        effect_handle_t h = Create();
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            SCOPED_TRACE(::testing::Message()
                         << "step " << i << ": in " << int(s.in.format) << "/0x" << std::hex
                         << s.in.mask << " out " << std::dec << int(s.out.format) << "/0x"
                         << std::hex << s.out.mask << std::dec << " rate " << s.rate << " access "
                         << int(s.access));
            EXPECT_EQ(SetConfig(h, ConfigOf(s)), s.status);
            RunBlocks(h, s);
        }
        Release(h);
    }
};

TEST_F(AudioPathTest, ConfigurationSequencesNeverReachOutsideTheBuffers) {
    const Side f2{F, 0x3}, f8{F, 0xff}, f1{F, 0x1}, p2{P16, 0x3}, p1{P16, 0x1}, p3{P16, 0x7};
    const std::vector<std::vector<Step>> sequences = {
        // Accepted, then refused: the engine keeps the old layout, the blocks
        // have the new one.
        {{f2, f2, 48000, W, 0}, {p2, p2, 4000, W, -1}},
        {{f2, f2, 48000, W, 0}, {p2, p3, 48000, W, -1}},
        {{f8, f8, 48000, W, 0}, {p1, p1, 48000, W, 0}, {f8, f2, 48000, W, -1}},
        // Refused, then accepted.
        {{p1, p2, 48000, W, -1}, {p2, p2, 48000, W, 0}},
        // Channel counts come and go.
        {{f2, f2, 44100, W, 0}, {f8, f8, 44100, W, 0}, {f1, f1, 44100, W, 0}},
        // Sample formats change, to ones the engine refuses and back; the
        // sample type may change from input to output.
        {{p2, p2, 48000, W, 0},
         {f2, f2, 48000, W, 0},
         {{kPcm8, 0x3}, {kPcm8, 0x3}, 48000, W, -1},
         {{kPcm24Packed, 0x3}, {kPcm24Packed, 0x3}, 48000, W, -1},
         {{AUDIO_FORMAT_PCM_32_BIT, 0x3}, {AUDIO_FORMAT_PCM_32_BIT, 0x3}, 48000, W, -1},
         {{AUDIO_FORMAT_PCM_8_24_BIT, 0x3}, {AUDIO_FORMAT_PCM_8_24_BIT, 0x3}, 48000, W, -1},
         {p2, f2, 48000, W, 0},
         {p2, p2, 48000, W, 0}},
        // Accumulate: through the engine, refused, without channels, and on
        // formats that are not added.
        {{p2, p2, 48000, A, 0},
         {f2, f2, 48000, A, 0},
         {p2, p2, 4000, A, -1},
         {{P16, 0}, {P16, 0}, 48000, A, -1},
         {{AUDIO_FORMAT_PCM_32_BIT, 0x3}, {AUDIO_FORMAT_PCM_32_BIT, 0x3}, 48000, A, -1},
         {{AUDIO_FORMAT_PCM_8_24_BIT, 0x1}, {AUDIO_FORMAT_PCM_8_24_BIT, 0x1}, 48000, A, -1},
         {{kPcm8, 0x3}, {kPcm8, 0x3}, 48000, A, -1},
         {p1, p2, 48000, A, -1}},
        // A forged frame count in the configuration sizes nothing beyond a
        // cap; a tiny one still leaves room for ordinary blocks.
        {{p2, p2, 48000, A, 0, SIZE_MAX / 4}, {f8, f8, 48000, A, 0, 1}},
        // Sample rates the engine refuses.
        {{p2, p2, 0, W, -1}, {p2, p2, 0xffffffff, W, -1}, {f2, f2, 0xffffffff, A, -1}},
    };
    for (size_t i = 0; i < sequences.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "sequence " << i);
        RunSequence(sequences[i]);
    }
}

// Every format value on one side or both: the engine hears only of 16-bit
// and float (the others it refuses, or the library refuses before asking).
TEST_F(AudioPathTest, EveryFormatValue) {
    effect_handle_t h = Create();
    for (uint32_t format = 0; format < 256; ++format) {
        const uint8_t f = static_cast<uint8_t>(format);
        const int32_t status = f == P16 || f == F ? 0 : -1;
        for (const Step& s : {Step{{f, 0x3}, {f, 0x3}, 48000, W, status},
                              Step{{f, 0x3}, {P16, 0x3}, 48000, W, f == P16 || f == F ? 0 : -1},
                              Step{{P16, 0x3}, {f, 0x3}, 48000, A, status}}) {
            SCOPED_TRACE(::testing::Message() << "format " << format << " in " << int(s.in.format)
                                              << " out " << int(s.out.format));
            ASSERT_EQ(SetConfig(h, ConfigOf(s)), s.status);
            RunBlocks(h, s);
        }
    }
}

}  // namespace
}  // namespace zelmtest
