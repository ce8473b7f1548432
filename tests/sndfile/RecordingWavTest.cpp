// The recorder's WAV files as a common audio file library reads them:
// format tag, layout, frame count and samples.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <vector>

#include "../unit/Cross/Recording/RecordingFixtures.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"

namespace OrvexFX {
namespace {

// Seven blocks of 100 frames go through one recorder, input and output in different formats, so
// swapped sides would show in the headers.
TEST(RecordingWavFiles, ReadBackWithLibsndfile) {
    TempDir dir;
    CIniFile conf;
    ZelmEffectRecording rec(30, &conf, 13, 1);
    const ALGFX_AUDIO_FORMAT floatIn{1, 0, 8, 48000, 32, 4, 32};
    const ALGFX_AUDIO_FORMAT pcmOut{1, 1, 2, 44100, 16, 2, 4};
    rec.SetRecordFilePrefix(dir.Path() + "/sf");
    rec.SetAudioFormat(floatIn, pcmOut);
    rec.Enable();
    rec.SetIsPlaying(true);
    const size_t frames = 100, blocks = 7;
    std::vector<float> in(frames * 8);
    std::vector<int16_t> out(frames * 2);
    std::vector<float> allIn;
    std::vector<int16_t> allOut;
    for (size_t b = 0; b < blocks; ++b) {
        // Dividing by a power of two keeps each value exact in float, from -0.5 to 5599 / 8192 -
        // 0.5, so the samples can be compared for equality.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(b * in.size() + i) / 8192.0f - 0.5f;
        // Blocks start 1000 apart but hold 200 samples, so no value repeats and a lost or
        // reordered block shows; the range is -3000 to 3199.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(static_cast<int>(b * 1000 + i) - 3000);
        rec.RecordInput(in.data(), frames);
        rec.RecordOutput(out.data(), frames);
        allIn.insert(allIn.end(), in.begin(), in.end());
        allOut.insert(allOut.end(), out.begin(), out.end());
    }
    std::string inName, outName;
    rec.GetRecordFileNames(inName, outName);
    rec.SetIsPlaying(false);
    // Both files are opened only after this wait.
    rec.WaitForWrites();

    SF_INFO info{};
    SNDFILE* f = sf_open(inName.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // The whole format word is compared: libsndfile reports an extensible header as
    // SF_FORMAT_WAVEX, which would fail here.
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.channels, 8);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(frames * blocks));
    // One spare frame of 8 lets a read return more than the expected 5600 samples if the file
    // holds extra.
    std::vector<float> readIn(allIn.size() + 8);
    EXPECT_EQ(sf_read_float(f, readIn.data(), static_cast<sf_count_t>(readIn.size())),
              static_cast<sf_count_t>(allIn.size()));
    readIn.resize(allIn.size());
    EXPECT_EQ(readIn, allIn);
    sf_close(f);

    // libsndfile expects a zeroed format when it opens a file for reading.
    info = SF_INFO{};
    f = sf_open(outName.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    std::vector<int16_t> readOut(allOut.size());
    EXPECT_EQ(sf_read_short(f, readOut.data(), static_cast<sf_count_t>(readOut.size())),
              static_cast<sf_count_t>(allOut.size()));
    EXPECT_EQ(readOut, allOut);
    sf_close(f);
}

}  // namespace
}  // namespace OrvexFX
