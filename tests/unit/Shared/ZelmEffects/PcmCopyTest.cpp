// The library's own PCM copy and accumulate, on buffers of exactly the sizes
// given (so that AddressSanitizer sees any access outside them), without an
// engine or an effect.
#include <gtest/gtest.h>
#include <system/audio.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Shared/ZelmEffects/PcmCopy.h"

namespace OrvexFX {
namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 37);
    return v;
}

// Copy: formats by sample size, frames in and out, channels in and out.
TEST(PcmCopy, CopiesWhatTheInputHoldsAndSilencesTheRest) {
    struct Case {
        uint32_t format;
        size_t framesIn, channelsIn, framesOut, channelsOut;
    } cases[] = {
        {AUDIO_FORMAT_PCM_16_BIT, 64, 2, 64, 2},      {AUDIO_FORMAT_PCM_16_BIT, 64, 1, 64, 2},
        {AUDIO_FORMAT_PCM_16_BIT, 64, 2, 64, 1},      {AUDIO_FORMAT_PCM_FLOAT, 33, 8, 33, 8},
        {AUDIO_FORMAT_PCM_FLOAT, 10, 2, 17, 2},       {AUDIO_FORMAT_PCM_32_BIT, 17, 6, 5, 6},
        {AUDIO_FORMAT_PCM_8_24_BIT, 3, 2, 3, 3},      {AUDIO_FORMAT_PCM_8_BIT, 7, 1, 9, 2},
        {AUDIO_FORMAT_PCM_24_BIT_PACKED, 5, 3, 5, 2}, {AUDIO_FORMAT_PCM_24_BIT_PACKED, 0, 2, 4, 2},
        {AUDIO_FORMAT_PCM_16_BIT, 4, 2, 0, 2},        {AUDIO_FORMAT_PCM_FLOAT, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const size_t size = PcmSampleSize(c.format);
        SCOPED_TRACE(::testing::Message()
                     << "format " << c.format << " in " << c.framesIn << "x" << c.channelsIn
                     << " out " << c.framesOut << "x" << c.channelsOut);
        auto in = Bytes(c.framesIn * c.channelsIn * size, 1);
        std::vector<uint8_t> out(c.framesOut * c.channelsOut * size, 0x55);
        PcmCopy(in.data(), in.size(), out.data(), out.size(), c.format);
        const size_t n = std::min(in.size(), out.size());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<ptrdiff_t>(n)),
                  std::vector<uint8_t>(in.begin(), in.begin() + static_cast<ptrdiff_t>(n)));
        const uint8_t silence = c.format == AUDIO_FORMAT_PCM_8_BIT ? 0x80 : 0;
        for (size_t i = n; i < out.size(); ++i)
            ASSERT_EQ(out[i], silence) << i;
    }
    // In place, the samples stay as they are.
    auto block = Bytes(12, 3);
    const auto before = block;
    PcmCopy(block.data(), block.size(), block.data(), block.size(), AUDIO_FORMAT_PCM_16_BIT);
    EXPECT_EQ(block, before);
}

template <typename T>
std::vector<uint8_t> Raw(std::initializer_list<T> values) {
    std::vector<uint8_t> v(values.size() * sizeof(T));
    memcpy(v.data(), values.begin(), v.size());
    return v;
}

// Accumulate: saturation at both ends of each integer range, plain sums for
// float, and no change for the formats that are not added.
TEST(PcmCopy, AccumulateSaturatesIntegersAndAddsFloats) {
    const int32_t i32max = std::numeric_limits<int32_t>::max();
    const int32_t i32min = std::numeric_limits<int32_t>::min();
    struct Case {
        uint32_t format;
        std::vector<uint8_t> src, dst, expected;
        bool added;
    } cases[] = {
        {AUDIO_FORMAT_PCM_16_BIT, Raw<int16_t>({10000, -10000, 100, -1, 32767}),
         Raw<int16_t>({30000, -30000, 200, -32768, 1}),
         Raw<int16_t>({32767, -32768, 300, -32768, 32767}), true},
        {AUDIO_FORMAT_PCM_32_BIT, Raw<int32_t>({i32max, i32min, 5, -7}),
         Raw<int32_t>({1, -1, 10, 7}), Raw<int32_t>({i32max, i32min, 15, 0}), true},
        {AUDIO_FORMAT_PCM_8_24_BIT, Raw<int32_t>({0x7fffff00, -0x7fffff00, 0x100}),
         Raw<int32_t>({0x7fffff00, -0x7fffff00, 0x200}), Raw<int32_t>({i32max, i32min, 0x300}),
         true},
        {AUDIO_FORMAT_PCM_FLOAT, Raw<float>({0.25f, -0.5f, 0.75f, 1.0f}),
         Raw<float>({0.5f, 0.25f, 0.5f, 0.5f}), Raw<float>({0.75f, -0.25f, 1.25f, 1.5f}), true},
        {AUDIO_FORMAT_PCM_8_BIT, Raw<uint8_t>({1, 2, 3}), Raw<uint8_t>({4, 5, 6}),
         Raw<uint8_t>({4, 5, 6}), false},
        {AUDIO_FORMAT_PCM_24_BIT_PACKED, Raw<uint8_t>({1, 2, 3, 4, 5, 6}),
         Raw<uint8_t>({7, 8, 9, 10, 11, 12}), Raw<uint8_t>({7, 8, 9, 10, 11, 12}), false},
        {7, Raw<uint8_t>({1, 2, 3, 4}), Raw<uint8_t>({9, 9, 9, 9}), Raw<uint8_t>({9, 9, 9, 9}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> dst = c.dst;
        EXPECT_EQ(PcmAccumulate(c.format, c.src.data(), dst.data(), dst.size()), c.added);
        EXPECT_EQ(dst, c.expected);
        // The copy-and-add of a same-sized input is the same sum.
        dst = c.dst;
        EXPECT_EQ(PcmCopyAccumulate(c.format, c.src.data(), c.src.size(), dst.data(), dst.size()),
                  c.added);
        EXPECT_EQ(dst, c.expected);
    }
}

// Copy-and-add without a scratch buffer equals the copy into a scratch
// buffer followed by the add, whatever the sizes: shorter and longer input,
// an input that ends inside a sample, and an empty block.
TEST(PcmCopy, CopyAccumulateMatchesCopyThenAccumulate) {
    const struct {
        uint32_t format;
        size_t inBytes, outBytes;
    } cases[] = {
        {AUDIO_FORMAT_PCM_16_BIT, 128, 256}, {AUDIO_FORMAT_PCM_16_BIT, 256, 128},
        {AUDIO_FORMAT_PCM_16_BIT, 7, 16},    {AUDIO_FORMAT_PCM_FLOAT, 6, 8},
        {AUDIO_FORMAT_PCM_FLOAT, 6, 5},      {AUDIO_FORMAT_PCM_32_BIT, 9, 12},
        {AUDIO_FORMAT_PCM_8_24_BIT, 0, 8},   {AUDIO_FORMAT_PCM_FLOAT, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.format << " " << c.inBytes << "->" << c.outBytes);
        // Small values, so that float sums are exact and integers do not
        // saturate: the test is about which bytes meet.
        std::vector<uint8_t> in(c.inBytes);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<uint8_t>(i % 2 == 0 ? 0 : 0x3c + i % 3);
        std::vector<uint8_t> out(c.outBytes);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<uint8_t>(i % 2 == 0 ? 0 : 0x30 + i % 5);
        std::vector<uint8_t> scratch(c.outBytes);
        PcmCopy(in.data(), in.size(), scratch.data(), scratch.size(), c.format);
        std::vector<uint8_t> expected = out;
        PcmAccumulate(c.format, scratch.data(), expected.data(), expected.size());
        ASSERT_TRUE(PcmCopyAccumulate(c.format, in.data(), in.size(), out.data(), out.size()));
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
}  // namespace OrvexFX
