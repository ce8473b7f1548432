// The bundled demo preset file as the library loads it, and the JSON source
// compiler's errors and round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "../PresetJson.h"
#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/ZpsReader.h"
#include "Shared/Utils/ByteIo.h"

namespace {

using namespace OrvexFX;
using zelmfx::Json;

// The last two arguments let parse throw on bad JSON and skip comments in the source.
Json LoadSource() {
    std::ifstream in(ZELM_DEMO_PRESET_SOURCE);
    return Json::parse(in, nullptr, true, true);
}

std::shared_ptr<IPresetSet> LoadDemo() {
    return ZpsReader(ZELM_DEMO_PRESET_FILE, "", nullptr, nullptr, nullptr).Read();
}

// Base 0 lets the prefix decide: "0x10" gives 16, "10" gives 10. JSON numbers are taken as they
// are.
uint32_t Num(const Json& j) {
    return j.is_string() ? static_cast<uint32_t>(std::stoul(j.get<std::string>(), nullptr, 0))
                         : j.get<uint32_t>();
}

// Merges the source's layers by hand for each pair and tag combination and compares the result
// with what the preset handle returns.
TEST(DemoPresets, EveryPairAndTagCombinationMergesAsItsSourceSays) {
    auto set = LoadDemo();
    ASSERT_TRUE(set);
    const Json src = LoadSource();
    // The inner map sorts by mask, so base (0) comes first and higher masks later; the merge below
    // depends on that order. The pointers lead into src, which has to outlive them.
    std::map<OmSm, std::map<uint32_t, const Json*>> layers;  // pair -> mask -> preset
    for (const auto& p : src["presets"])
        layers[{Num(p["om"]), Num(p["sm"])}][Num(p["mask"])] = &p;
    ASSERT_EQ(9u, layers.size());
    EXPECT_EQ(set->GetSupportedOmSm().size(), layers.size());
    for (const auto& pair : layers) {
        const uint32_t om = pair.first.m_nOutputMode, sm = pair.first.m_nSoundMode;
        EXPECT_EQ(sm == 2, set->IsDefaultSoundMode(om, sm));
        auto h = set->RequestPresetHandle(om, sm);
        ASSERT_TRUE(h);
        for (uint32_t enabled = 0; enabled < 4; ++enabled) {
            h->SetSubtypeMask(enabled);
            // Base, bass (priority 1), night (priority 2): the source's own order.
            ParameterMap expected;
            const Json* curveLayer = nullptr;
            for (const auto& layer : pair.second) {
                // Mask 0 is the base and always applies; another layer needs a bit in common with
                // enabled. With enabled 2, mask 1 is left out and masks 0 and 2 stay.
                if (layer.first != 0 && (layer.first & enabled) == 0)
                    continue;
                for (auto it = (*layer.second)["parameters"].begin();
                     it != (*layer.second)["parameters"].end(); ++it) {
                    expected[static_cast<uint32_t>(std::stoul(it.key(), nullptr, 0))] =
                        it.value().get<double>();
                }
                if (layer.second->contains("linklaws"))
                    curveLayer = layer.second;
            }
            EXPECT_EQ(expected, h->GetParameters()) << om << "/" << sm << " tags " << enabled;

            if (!curveLayer)
                continue;
            // Volume at half: source 50, x = 500, the middle point of the top curve.
            h->SetLinkLawValue(0, 50);
            double v = 0;
            ASSERT_TRUE(h->GetParameter(0x0102, v));
            EXPECT_FLOAT_EQ((*curveLayer)["linklaws"][0]["points"][1][1].get<float>(),
                            static_cast<float>(v));
            // h serves the next tag combination too, whose parameters are compared without a link
            // source set.
            h->ClearLinkLawSource(0);
        }
    }
}

// Sends edited presets through the whole chain: user section bytes, dump, JSON text, parse,
// compile, and back to the same bytes.
TEST(DemoPresets, UserFilesWrittenByTheLibraryRoundTripThroughTheSource) {
    auto set = LoadDemo();
    ASSERT_TRUE(set);
    set->SetSubtypeMasks(1, 2, 0x3);
    set->SetParameter(0x0002, -4.5, 2, MODE_ALL, 0, false);
    set->SetParameter(0x0112, 1.25, 1, 2, 0x1, true);
    uint64_t nanBits = 0xFFF4000000000321ull;  // a signalling NaN with a payload
    double nan = 0;
    // Copies the bits as they stand; the test needs this exact payload, which a numeric conversion
    // could change.
    std::memcpy(&nan, &nanBits, sizeof(nan));
    set->SetParameter(0x0003, nan, 2, MODE_ALL, 0, false);
    set->SetChunk(ZAAC_LINKLAWS, {}, 1, 3, 0);  // an empty chunk 1
    set->SetChunk(7, {}, 1, 3, 0);
    set->SetChunk(8, std::vector<uint8_t>(0x10000, 1), 1, 3, 0);  // too large for a file
    CLinkLawEntrySerializer s;
    CLinkLawEntry e(0);
    e.m_nTargetParamId = 2;
    e.m_vMasterValues = {0, 1000};
    // Neither value is exact in binary, so the dump has to write enough digits to give back the
    // same floats.
    e.m_vTargetValues = {-0.1f, 0.3f};
    ASSERT_TRUE(s.Serialize({e}));
    set->SetChunk(ZAAC_LINKLAWS, std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize()),
                  3, 2, 0);
    std::vector<char> user;
    ASSERT_TRUE(PresetUtils::GetSerializedUserSectionFromPresetSet(set, user));

    std::ifstream in(ZELM_DEMO_PRESET_FILE, std::ios::binary);
    const std::vector<uint8_t> system{std::istreambuf_iterator<char>(in), {}};
    for (const auto& bytes : {std::vector<uint8_t>(user.begin(), user.end()), system}) {
        Json dumped;
        std::string error;
        std::vector<std::string> warnings;
        ASSERT_TRUE(zelmfx::DumpPresetFile(bytes, dumped, error, warnings)) << error;
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        std::vector<uint8_t> again;
        // Goes through text instead of passing dumped on, so number formatting and string escapes
        // are tested too.
        ASSERT_TRUE(zelmfx::CompilePresetJson(Json::parse(dumped.dump()), again, error, warnings))
            << error;
        EXPECT_EQ(bytes, again);
    }
}

// Each source has a mistake that makes the compile fail. The expected text is a part of the error:
// the path to the place, in some cases with the reason.
TEST(PresetSource, ErrorsNameTheirPlace) {
    struct Case {
        const char* source;
        const char* where;
    } cases[] = {
        {R"({"presets": [{"om": 1}]})", "/presets/0: missing \"sm\""},
        {R"({"presets": [{"om": 300, "sm": 1}]})", "/presets/0/om: 300 is larger than 255"},
        {R"({"presets": [{"om": 1, "sm": 1, "parameters": {"0x10000": 1}}]})",
         "/presets/0/parameters/0x10000"},
        {R"({"presets": [{"om": 1, "sm": 1, "parameters": {"7": "x"}}]})",
         "/presets/0/parameters/7: must be a number"},
        {R"({"presets": [{"om": 1, "sm": 1}, {"om": 1, "sm": 1}]})", "/presets/1: same om"},
        {R"({"presets": [{"om": 1, "sm": 1, "linklaws": [{"master": 0, "points": [[5, 0], [1, 1]]}]}]})",
         "/presets/0/linklaws/0/points/1: master values must ascend"},
        {R"({"presets": [{"om": 1, "sm": 1, "chunks": {"2": "abc"}}]})",
         "/presets/0/chunks/2: hex string has an odd number of digits"},
        {R"({"user": {"enabled": [{"om": 1, "sm": 1}]}})", "/user/enabled/0: missing \"mask\""},
        {R"({"tags": {"0": 5}})", "/tags/0: must be a string"},
        {R"({"preset": []})", "/preset: unknown key"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        std::vector<std::string> warnings;
        EXPECT_FALSE(zelmfx::CompilePresetJson(Json::parse(c.source), out, error, warnings))
            << c.source;
        EXPECT_NE(std::string::npos, error.find(c.where)) << error;
    }
    std::vector<uint8_t> out;
    std::string error;
    std::vector<std::string> warnings;
    // Compiles despite the doubtful mask: warnings alone do not make it fail. Mask 3 is bits 1 and
    // 2 together.
    ASSERT_TRUE(zelmfx::CompilePresetJson(
        Json::parse(R"({"presets": [{"om": 1, "sm": 1, "mask": 3}]})"), out, error, warnings));
    EXPECT_EQ(2u, warnings.size());  // several tag bits; no base preset
}

// ASSERT_TRUE cannot be used in a function that returns a value, so a failed compile is recorded
// and out is returned as it is.
std::vector<uint8_t> Compile(const char* source) {
    std::vector<uint8_t> out;
    std::string error;
    std::vector<std::string> warnings;
    EXPECT_TRUE(zelmfx::CompilePresetJson(Json::parse(source), out, error, warnings)) << error;
    return out;
}

struct DumpResult {
    bool ok;
    std::string error;
    std::vector<std::string> warnings;
    Json json;
    bool Says(const std::string& text) const {
        return error.find(text) != std::string::npos ||
               std::any_of(warnings.begin(), warnings.end(),
                           [&](const std::string& w) { return w.find(text) != std::string::npos; });
    }
};

DumpResult Dump(const std::vector<uint8_t>& bytes) {
    DumpResult r;
    r.ok = zelmfx::DumpPresetFile(bytes, r.json, r.error, r.warnings);
    return r;
}

TEST(PresetDump, NamesWhereReadingStopped) {
    // Header 8; section length 4, id 1; count 2; record: 14 bytes, then the name.
    const auto good = Compile(R"({"remarks": "", "presets": [{"om": 1, "sm": 1, "name": "x"}]})");
    // Worked out: the empty remarks section takes 6 bytes after the header, so presetsAt is 14; 7
    // bytes of section head and count and 14 of record put nameAt at 35. The check below expects
    // 38 bytes in total and stops the test if the layout differs.
    const size_t presetsAt = 8 + 6, nameAt = presetsAt + 7 + 14;
    ASSERT_EQ(nameAt + 3, good.size());

    auto cut = good;
    // The header still states the full 38 bytes while 35 are left, so the dump stops at the size
    // field at offset 4.
    cut.resize(nameAt);
    DumpResult r = Dump(cut);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.Says("reading stopped at byte offset 4 of " + std::to_string(nameAt)));
    EXPECT_TRUE(r.Says("cut at byte offset " + std::to_string(nameAt))) << r.error;

    // Cut with its size field mended: the cut section is not read.
    PatchLE(cut, 4, static_cast<uint32_t>(cut.size()));
    r = Dump(cut);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.Says("reading stopped at byte offset " + std::to_string(presetsAt) +
                       ": section 4 there runs past the end"));
    EXPECT_FALSE(r.json.contains("presets"));

    struct Case {
        size_t at;
        uint8_t value;
        size_t stop;
    } corrupt[] = {
        {nameAt, 0xFF, nameAt},              // a name longer than what follows
        {presetsAt + 5, 0xFF, good.size()},  // far more records than there are
        {0, 'X', 0},                         // no magic
    };
    for (const auto& c : corrupt) {
        auto bytes = good;
        bytes[c.at] = c.value;
        r = Dump(bytes);
        EXPECT_FALSE(r.ok);
        // The space ends the number, so that an expected 3 would not match 38.
        EXPECT_TRUE(r.Says("reading stopped at byte offset " + std::to_string(c.stop) + " "))
            << r.error;
    }
}

// Covers values that a plain JSON number or string would lose: NaN payloads, infinity, negative
// zero, the smallest double and bytes that are not UTF-8.
TEST(PresetDump, ExactValuesAndBytesSurviveTheRoundTrip) {
    const auto bytes = Compile(R"({
        "tags": {"1": {"hex": "c0af"}},
        "presets": [{"om": 1, "sm": 1, "name": {"hex": "ff41"}, "remarks": "é",
                     "parameters": {"1": "nan:0xFFF0000000000123", "2": -0.0, "3": 5e-324,
                                    "4": "nan", "5": "-inf"},
                     "linklaws": [{"master": 0, "points": [[0, "nan:0xFFC00001"], [10, 1]]}]}]
    })");
    DumpResult r = Dump(bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
    const Json& p = r.json["presets"][0];
    EXPECT_EQ(Json::parse(R"({"hex": "ff41"})"), p["name"]);
    EXPECT_EQ("é", p["remarks"]);
    EXPECT_EQ(Json::parse(R"({"hex": "c0af"})"), r.json["tags"]["1"]);
    EXPECT_EQ("nan:0xFFF0000000000123", p["parameters"]["0x0001"]);
    // -0.0 compares equal to 0.0, so only the sign bit shows that it survived.
    EXPECT_TRUE(std::signbit(p["parameters"]["0x0002"].get<double>()));
    EXPECT_EQ("nan", p["parameters"]["0x0004"]);
    EXPECT_EQ("nan:0xFFC00001", p["linklaws"][0]["points"][0][1]);
    // Through the text form, as a user edits it.
    EXPECT_EQ(bytes, Compile(r.json.dump().c_str()));

    std::vector<uint8_t> out;
    std::string error;
    std::vector<std::string> warnings;
    // The first has too few digits for a double's 64 bits; the second is a well-formed double but
    // the value 1.0, not a NaN.
    for (const char* bad : {R"("nan:0x7FF8")", R"("nan:0x3FF0000000000000")"}) {
        const std::string source =
            std::string(R"({"presets": [{"om": 1, "sm": 1, "parameters": {"1": )") + bad + "}}]}";
        EXPECT_FALSE(zelmfx::CompilePresetJson(Json::parse(source), out, error, warnings)) << bad;
        EXPECT_NE(std::string::npos, error.find("/presets/0/parameters/1")) << error;
    }
}

// Damages the demo file one byte at a time. Dumps may fail, but where one succeeds its JSON must
// print and compile again.
TEST(PresetDump, EveryFileTheReaderLoadsDumpsAsText) {
    std::ifstream in(ZELM_DEMO_PRESET_FILE, std::ios::binary);
    const std::vector<uint8_t> demo{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(demo.size(), 100u);
    size_t loaded = 0;
    size_t tried = 0;
    // Starts after the 8 header bytes, since damage to the magic or the size field would stop the
    // reading at once.
    for (size_t at = 8; at < demo.size(); at += 13) {
        for (int value : {0x80, 0xFF}) {
            ++tried;
            auto bytes = demo;
            bytes[at] = static_cast<uint8_t>(value);
            DumpResult r = Dump(bytes);
            if (!r.ok)
                continue;
            ++loaded;
            // Names and texts that are not UTF-8 come out in their hex form.
            std::string text;
            // dump() throws on a string that is not valid UTF-8, which is what this catches.
            EXPECT_NO_THROW(text = r.json.dump()) << at;
            EXPECT_NO_THROW(Compile(text.c_str())) << at;
        }
    }
    // Keeps the test from passing with nearly every file refused and nothing checked.
    EXPECT_GT(loaded, tried / 2);
}

TEST(PresetDump, SaysWhatTheReaderIgnores) {
    auto bytes = Compile(
        R"({"information": {"first": 1}, "presets": [{"om": 1, "sm": 1, "parameters": {"1": 2}}]})");
    // Information takes 4 bytes of length, 1 of id and 20 of body, so presets start at 33. The
    // patched word is the last four of the 20, at offset 29.
    const size_t infoAt = 8, presetsAt = infoAt + 5 + 20;
    PatchLE(bytes, infoAt + 5 + 16, uint32_t{0xBEEF});  // the last ignored word
    bytes[presetsAt + 7 + 11] = 3;                      // the record's reserved byte
    // The length 4 counts the id and the three letters but not itself, so the section is 8 bytes
    // long.
    const std::vector<uint8_t> unknown{4, 0, 0, 0, 9, 'a', 'b', 'c'};
    bytes.insert(bytes.end(), unknown.begin(), unknown.end());
    PatchLE(bytes, 4, static_cast<uint32_t>(bytes.size()));
    DumpResult r = Dump(bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(
        r.Says("byte offset " + std::to_string(infoAt + 21) + ": Information word 0x0000BEEF"));
    EXPECT_TRUE(r.Says("byte offset " + std::to_string(presetsAt + 18) +
                       ": a preset record's reserved byte 0x03"));
    EXPECT_TRUE(r.Says("byte offset " + std::to_string(bytes.size() - 8) +
                       ": section 9 (4 bytes) is not read"));
    // Compiling writes none of the ignored bytes back, so the result is 8 bytes shorter and
    // differs first in its size field.
    EXPECT_TRUE(
        r.Says("compiling this dump gives other bytes than the file (first at byte offset 4)"));
}

}  // namespace
