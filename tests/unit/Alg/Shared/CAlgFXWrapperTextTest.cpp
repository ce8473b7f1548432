/*
 * Compares the log text that CAlgFXWrapper's static helpers build with complete expected strings,
 * so a changed separator, field order or number format fails a test. Those helpers are called
 * without a wrapper object, so their tests need no engine. The last test builds a wrapper on a
 * path that does not exist and expects the entry points it calls to return false or zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Alg/Shared/CAlgFXWrapper.h"

namespace OrvexFX {
namespace {

TEST(CAlgFXWrapperText, InitTypeNames) {
    const struct {
        uint32_t type;
        // Type 4 is the first value past the known ones and 9 lies further out, so both must reach
        // the fallback name.
        const char* name;
    } cases[] = {{0, "FullInit"},    {1, "FullInitNoAlloc"}, {2, "UpdateFormat"},
                 {3, "ResetStates"}, {4, "unknown"},         {9, "unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(CAlgFXWrapper::InitTypeName(c.type), c.name) << c.type;
}

TEST(CAlgFXWrapperText, InitDescriptionWithAndWithoutFormats) {
    ALGFX_AUDIO_FORMAT in{1, 0, 2, 48000, 32, 4, 8};
    ALGFX_AUDIO_FORMAT out{1, 1, 2, 44100, 16, 2, 4};
    EXPECT_EQ(CAlgFXWrapper::InitDescription(0, "ZAM", &in, &out),
              "ALGFX_Initialize InitType:FullInit Effect:ZAM "
              "FormatIn:version:1;type:flt;ch:2;sr:48000;bps:32;sample size:4;increment:8 "
              "FormatOut:version:1;type:pcm;ch:2;sr:44100;bps:16;sample size:2;increment:4");
    // Null formats drop the FormatIn and FormatOut parts entirely, but the space after the effect
    // name stays.
    EXPECT_EQ(CAlgFXWrapper::InitDescription(9, "ZAM", nullptr, nullptr),
              "ALGFX_Initialize InitType:unknown Effect:ZAM ");
    // Format tag 7 is neither 0 (flt) nor 1 (pcm), so the text must say unknown.
    ALGFX_AUDIO_FORMAT odd{1, 7, 1, 8000, 8, 1, 1};
    EXPECT_NE(CAlgFXWrapper::FormatText(odd).find("type:unknown;"), std::string::npos);
}

TEST(CAlgFXWrapperText, CommandTexts) {
    AlgGlobalEnableCmd on{1, 1}, off{1, 0};
    AlgSmoothingCmd crossFade{1, 2, 1, 50}, badType{1, 9, 0, 0};
    double gains[] = {-6.0, -3.0};
    // Two gains are passed but the text shows the first alone: -6.00 with Count:2.
    AlgSystemVolumeChangedCmd volume{2, 1, gains, 2, 1};
    AlgSystemVolumeChangedCmd badVolume{2, 5, gains, 1, 0};
    uint32_t raw = 42;
    const struct {
        uint32_t id;
        const void* record;
        uint32_t size;
        const char* text;
    } cases[] = {
        {0, &on, sizeof(on), "AlgGlobalEnableCmd:True"},
        {0, &off, sizeof(off), "AlgGlobalEnableCmd:False"},
        {1, &crossFade, sizeof(crossFade), "AlgSmoothingCmd:type:CrossFade;begin:True;MS:50"},
        {1, &badType, sizeof(badType), "AlgSmoothingCmd:type:unknown;begin:False;MS:0"},
        {2, &volume, sizeof(volume),
         "AlgSystemVolumeChangedCmd:type:InternalSpeaker;VolumeDB:-6.00;Count:2;NoFadeIn:True"},
        {2, &badVolume, sizeof(badVolume),
         "AlgSystemVolumeChangedCmd:type:unknown;VolumeDB:-6.00;Count:1;NoFadeIn:False"},
        {7, &raw, sizeof(raw), "AlgCmdId:7"},
        // Records too short for their id are never read.
        {1, &raw, sizeof(raw), "AlgCmdId:1"},
        {0, nullptr, 8, "AlgCmdId:0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAlgFXWrapper::CommandText(c.id, c.record, c.size), c.text) << c.text;
}

TEST(CAlgFXWrapperText, ParameterLinesSplitBeforeTheLimitAndKeepEveryPairInOrder) {
    std::vector<uint32_t> ids;
    std::vector<double> values;
    std::string expected;
    // Each pair takes 17 characters, six for the id, nine for the value and two separators, so 200
    // pairs make 3400. That is meant to exceed one line, which the assertion on the line count
    // confirms.
    for (uint32_t i = 0; i < 200; ++i) {
        ids.push_back(100000 + i);
        values.push_back(-12345.678 + i);
        char pair[64];
        snprintf(pair, sizeof(pair), "%u:%.2f;", ids.back(), values.back());
        expected += pair;
    }
    std::vector<std::string> lines = CAlgFXWrapper::ParameterLines(ids.data(), values.data(), 200);
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), CAlgFXWrapper::kMaxParameterLineLength);
        EXPECT_EQ(line.back(), ';');
        joined += line;
    }
    // Joining the lines without a separator must give back the input text, so a pair that was
    // lost, repeated, reordered or cut in two shows up here.
    EXPECT_EQ(joined, expected);
    // Every line but the last is full: one more pair would not have fit.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_GT(lines[i].size() + lines[i + 1].find(';') + 1,
                  CAlgFXWrapper::kMaxParameterLineLength);

    uint32_t id = 5;
    double value = 1.0 / 3.0;
    EXPECT_EQ(CAlgFXWrapper::ParameterLines(&id, &value, 1), std::vector<std::string>{"5:0.33;"});
    // A count of zero gives no lines at all, not one empty line.
    EXPECT_TRUE(CAlgFXWrapper::ParameterLines(&id, &value, 0).empty());
}

TEST(CAlgFXWrapper, WithoutLibraryEveryCallRefuses) {
    CAlgFXWrapper wrapper("/nonexistent/libzelm-dsp-a9.so");
    EXPECT_FALSE(wrapper.IsLoaded());
    HALGFX h = 0;
    AlgGlobalEnableCmd cmd{1, 1};
    EXPECT_FALSE(wrapper.ALGFX_Initialize(&h, 0, "ZAM", nullptr, nullptr, 0));
    EXPECT_FALSE(wrapper.ALGFX_SetCommand(h, 0, &cmd, sizeof(cmd)));
    EXPECT_FALSE(wrapper.ALGFX_Process(h, nullptr, nullptr, 0));
    EXPECT_FALSE(wrapper.ALGFX_Dump(h, 0));
    // This call returns a handle and not a bool, so its refusal is a zero handle.
    EXPECT_EQ(wrapper.ALGMETERS_Initialize(0, 0, 0), 0u);
}

}  // namespace
}  // namespace OrvexFX
