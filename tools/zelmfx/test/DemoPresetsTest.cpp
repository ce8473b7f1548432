// The bundled demo preset file as the library loads it, and the JSON source
// compiler's errors and round trips.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../PresetJson.h"
#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/ZpsReader.h"

namespace {

using namespace OrvexFX;
using zelmfx::Json;

Json LoadSource() {
    std::ifstream in(ZELM_DEMO_PRESET_SOURCE);
    return Json::parse(in, nullptr, true, true);
}

std::shared_ptr<IPresetSet> LoadDemo() {
    return ZpsReader(ZELM_DEMO_PRESET_FILE, "", nullptr, nullptr, nullptr).Read();
}

uint32_t Num(const Json& j) {
    return j.is_string() ? static_cast<uint32_t>(std::stoul(j.get<std::string>(), nullptr, 0))
                         : j.get<uint32_t>();
}

TEST(DemoPresets, EveryPairAndTagCombinationMergesAsItsSourceSays) {
    auto set = LoadDemo();
    ASSERT_TRUE(set);
    const Json src = LoadSource();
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
            h->ClearLinkLawSource(0);
        }
    }
}

TEST(DemoPresets, UserFilesWrittenByTheLibraryRoundTripThroughTheSource) {
    auto set = LoadDemo();
    ASSERT_TRUE(set);
    set->SetSubtypeMasks(1, 2, 0x3);
    set->SetParameter(0x0002, -4.5, 2, MODE_ALL, 0, false);
    set->SetParameter(0x0112, 1.25, 1, 2, 0x1, true);
    CLinkLawEntrySerializer s;
    CLinkLawEntry e(0);
    e.m_nTargetParamId = 2;
    e.m_vMasterValues = {0, 1000};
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
        EXPECT_TRUE(warnings.empty());
        std::vector<uint8_t> again;
        ASSERT_TRUE(zelmfx::CompilePresetJson(Json::parse(dumped.dump()), again, error, warnings))
            << error;
        EXPECT_EQ(bytes, again);
    }
}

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
    ASSERT_TRUE(zelmfx::CompilePresetJson(
        Json::parse(R"({"presets": [{"om": 1, "sm": 1, "mask": 3}]})"), out, error, warnings));
    EXPECT_EQ(2u, warnings.size());  // several tag bits; no base preset

    Json dumped;
    out[13] = 0xFF;  // the preset count: far more records than there are
    EXPECT_FALSE(zelmfx::DumpPresetFile(out, dumped, error, warnings));
    EXPECT_NE(std::string::npos, error.find("byte offset")) << error;
}

}  // namespace
