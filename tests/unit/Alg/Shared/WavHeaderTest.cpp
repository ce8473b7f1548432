// The recording WAV header: tags, rates and alignment by format, and the
// sizes written when a file is finalised.
#include <gtest/gtest.h>

#include "../../Cross/Recording/RecordingFixtures.h"
#include "Alg/Shared/WavHeader.h"

namespace OrvexFX {
namespace {

TEST(WavHeader, FieldsFollowTheFormat) {
    struct Case {
        // The values follow from the format: 8 channels of 32 bits give 4 bytes a sample and 32 a
        // frame, and 48000 frames a second give 1536000 bytes.
        uint32_t type, channels, rate, bits;
        uint16_t tag;
        uint32_t byteRate;
        uint16_t align;
    } cases[] = {
        {0, 8, 48000, 32, 3, 1536000, 32},  // float
        {1, 2, 44100, 16, 1, 176400, 4},    // 16-bit PCM
        {1, 1, 16000, 32, 1, 64000, 4},     // 32-bit PCM
    };
    for (const Case& c : cases) {
        ALGFX_AUDIO_FORMAT f{
            1, c.type, c.channels, c.rate, c.bits, c.bits / 8, c.bits / 8 * c.channels};
        uint8_t h[WavHeader::kSize];
        WavHeader::Build(f, 1000, h);
        EXPECT_EQ(memcmp(h, "RIFF", 4), 0);
        // The RIFF size counts everything after its own field, so it is the data size plus 36:
        // 1000 + 36 = 1036.
        EXPECT_EQ(Le32(h + 4), 1036u);
        EXPECT_EQ(memcmp(h + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(Le32(h + 16), 16u);
        EXPECT_EQ(Le16(h + 20), c.tag);
        EXPECT_EQ(Le16(h + 22), c.channels);
        EXPECT_EQ(Le32(h + 24), c.rate);
        EXPECT_EQ(Le32(h + 28), c.byteRate);
        EXPECT_EQ(Le16(h + 32), c.align);
        EXPECT_EQ(Le16(h + 34), c.bits);
        EXPECT_EQ(memcmp(h + 36, "data", 4), 0);
        EXPECT_EQ(Le32(h + 40), 1000u);
    }
}

TEST(WavHeader, FinaliseSetsSizesFromTheFile) {
    TempDir dir;
    std::string path = dir.Path() + "/f.wav";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ALGFX_AUDIO_FORMAT fmt{1, 1, 2, 48000, 16, 2, 4};
    ASSERT_TRUE(WavHeader::Write(f, fmt));
    std::vector<uint8_t> payload(400, 7);
    fwrite(payload.data(), 1, payload.size(), f);
    ASSERT_TRUE(WavHeader::Finalise(f));
    // Had Finalise left the position at the size fields it rewrites, these four bytes would
    // overwrite the header instead of extending the data from 400 to 404.
    fwrite(payload.data(), 1, 4, f);  // the position is back at the end
    ASSERT_TRUE(WavHeader::Finalise(f));
    fclose(f);
    WavInfo w = ReadWav(path);
    ASSERT_TRUE(w.ok);
    // The second call has to replace the sizes left by the first: 404 data bytes after a 44-byte
    // header make 448, and the RIFF size leaves out the first 8 bytes, giving 440.
    EXPECT_EQ(w.fileSize, 448u);
    EXPECT_EQ(w.riffSize, 440u);
    EXPECT_EQ(w.dataSize, 404u);
}

}  // namespace
}  // namespace OrvexFX
