#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/UserZpsWriter.h"
#include "Cross/PresetSet/ZpsReader.h"
#include "PresetFixtures.h"

namespace OrvexFX {
namespace {

using namespace testing_presets;

std::vector<char> PresetsBody(const PresetMap& presets) {
    std::vector<char> body;
    AppendLE(body, static_cast<uint16_t>(presets.size()));
    for (const auto& kv : presets)
        PresetUtils::AppendPresetRecord(*kv.second, body);
    return body;
}

std::vector<uint8_t> StandardBuffer() {
    std::vector<char> tags;
    AppendLE(tags, uint8_t{2});
    AppendRaw(tags,
              "\x00\x04"
              "bass"
              "\x01\x05"
              "night",
              13);
    return ZpsBuilder()
        .Section(2, tags)
        .Section(4, PresetsBody(MakePresets(StandardSpecs())))
        .Done();
}

// A tiny record by hand: OM 1, SM 2, mask 0, the given items.
std::vector<char> RecordWithItems(const std::vector<char>& items, uint16_t count) {
    std::vector<char> r;
    AppendLE(r, uint16_t{0});
    AppendLE(r, uint8_t{1});
    AppendLE(r, uint8_t{2});
    AppendLE(r, uint32_t{0});
    AppendLE(r, count);
    AppendLE(r, uint8_t{0});
    AppendLE(r, uint8_t{0});
    AppendLE(r, uint16_t{0});
    AppendLE(r, uint8_t{0});
    AppendLE(r, uint8_t{0});
    AppendRaw(r, items.data(), items.size());
    return r;
}

void Item(std::vector<char>& out, uint16_t id, uint8_t type, uint16_t length,
          const std::vector<char>& value) {
    AppendLE(out, id);
    AppendLE(out, type);
    AppendLE(out, length);
    AppendRaw(out, value.data(), value.size());
}

std::vector<char> Double(double d) {
    std::vector<char> v;
    AppendLE(v, d);
    return v;
}

TEST(ZpsBufferReader, HeaderAndSizeField) {
    ZpsBufferReader empty(nullptr, nullptr, nullptr);
    auto bytes = ZpsBuilder().Done();
    ASSERT_EQ(8u, bytes.size());
    EXPECT_TRUE(empty.ParseBuffer(bytes, false));
    auto set = empty.Read();
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->IsPresetsLoaded());

    ZpsBufferReader none(nullptr, nullptr, nullptr);
    EXPECT_EQ(nullptr, none.Read());  // nothing parsed

    bytes = StandardBuffer();
    auto smaller = bytes;
    PatchLE(smaller, 4, uint32_t{12});
    EXPECT_TRUE(ZpsBufferReader(nullptr, nullptr, nullptr).ParseBuffer(smaller, false));
    auto larger = bytes;
    PatchLE(larger, 4, static_cast<uint32_t>(bytes.size() + 1));
    zplatform::StartLogCapture();
    EXPECT_FALSE(ZpsBufferReader(nullptr, nullptr, nullptr).ParseBuffer(larger, false));
    auto badMagic = bytes;
    badMagic[0] = 'X';
    EXPECT_FALSE(ZpsBufferReader(nullptr, nullptr, nullptr).ParseBuffer(badMagic, false));
    EXPECT_FALSE(ZpsBufferReader(nullptr, nullptr, nullptr).ParseBuffer({}, false));
    auto lines = zplatform::StopLogCapture();
    EXPECT_TRUE(LogContains(lines, "size in zps " + std::to_string(bytes.size() + 1) +
                                       " does not match the real size " +
                                       std::to_string(bytes.size())));
    EXPECT_TRUE(LogContains(lines, "read bpaz tag 0x"));
}

TEST(ZpsBufferReader, ItemTypes) {
    std::vector<char> items;
    Item(items, 10, 0, 4, Double(1.5));  // length field ignored: 8 bytes read
    Item(items, 11, 5, 3, {'a', 'b', 'c'});
    Item(items, 12, 3, 2, {7, 8});
    Item(items, 13, 3, 0, {});
    std::vector<char> body;
    AppendLE(body, uint16_t{1});
    auto rec = RecordWithItems(items, 4);
    AppendRaw(body, rec.data(), rec.size());
    ZpsBufferReader reader(nullptr, nullptr, nullptr);
    ASSERT_TRUE(reader.ParseBuffer(ZpsBuilder().Section(4, body).Done(), false));
    auto p = reader.GetSystemPresetMap().at({1, 2, 0});
    EXPECT_EQ((ParameterMap{{10, 1.5}}), p->GetParameters());
    EXPECT_EQ((ChunkMap{{12, {7, 8}}, {13, {}}}), p->GetChunks());
}

TEST(ZpsBufferReader, SectionBoundsAndTruncation) {
    const auto good = StandardBuffer();
    // A section that runs past the end ends parsing, successfully, before it.
    auto bytes = good;
    std::vector<char> tail;
    AppendLE(tail, uint32_t{100});
    AppendLE(tail, uint8_t{4});
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    PatchLE(bytes, 4, static_cast<uint32_t>(bytes.size()));
    ZpsBufferReader reader(nullptr, nullptr, nullptr);
    EXPECT_TRUE(reader.ParseBuffer(bytes, false));
    EXPECT_EQ(6u, reader.GetSystemPresetMap().size());

    // Unknown sections are skipped by their length.
    auto presets = PresetsBody(MakePresets({{1, 2, 0, 0, {{10, 1}}}}));
    ZpsBufferReader skipping(nullptr, nullptr, nullptr);
    EXPECT_TRUE(
        skipping.ParseBuffer(ZpsBuilder().Section(9, {1, 2, 3}).Section(4, presets).Done(), false));
    EXPECT_EQ(1u, skipping.GetSystemPresetMap().size());

    // A section may not read into the next one: a length one byte short fails.
    bytes = good;
    const size_t presetsAt = 8 + 4 + 1 + 1 + 13;  // header, tags section
    uint32_t length = 0;
    std::memcpy(&length, &bytes[presetsAt], 4);
    auto shortened = bytes;
    PatchLE(shortened, presetsAt, length - 1);
    shortened.push_back(0);
    PatchLE(shortened, 4, static_cast<uint32_t>(shortened.size()));
    EXPECT_FALSE(ZpsBufferReader(nullptr, nullptr, nullptr).ParseBuffer(shortened, false));

    // Every truncation of a valid buffer is handled without reading past it.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        if (n >= 8)
            PatchLE(cut, 4, static_cast<uint32_t>(n));
        ZpsBufferReader r(nullptr, nullptr, nullptr);
        r.ParseBuffer(cut, false);
    }
}

TEST(ZpsBufferReader, RepeatedKeysKeepTheLaterValue) {
    std::vector<char> tags;
    AppendLE(tags, uint8_t{2});
    AppendRaw(tags,
              "\x03\x01"
              "a"
              "\x03\x01"
              "b",
              6);
    auto first = MakePresets({{1, 2, 0, 0, {{10, 1}}}});
    auto second = MakePresets({{1, 2, 0, 0, {{10, 2}}}});
    auto bytes = ZpsBuilder()
                     .Section(2, tags)
                     .Section(4, PresetsBody(first))
                     .Section(4, PresetsBody(second))
                     .Done();
    ZpsBufferReader reader(nullptr, nullptr, nullptr);
    ASSERT_TRUE(reader.ParseBuffer(bytes, false));
    EXPECT_EQ("b", reader.GetTagNames().at(3));
    double v = 0;
    reader.GetSystemPresetMap().at({1, 2, 0})->GetParameter(10, v);
    EXPECT_EQ(2.0, v);
}

TEST(PresetUtils, EmptyUserBufferIsNineteenBytes) {
    std::vector<char> out;
    EXPECT_FALSE(PresetUtils::GetSerializedUserSectionFromPresetSet(nullptr, out));
    std::shared_ptr<const IPresetSet> set = MakeStandardSet();
    ASSERT_TRUE(PresetUtils::GetSerializedUserSectionFromPresetSet(set, out));
    const std::vector<char> expected{'B', 'P', 'A', 'Z', 19, 0, 0, 0, 7, 0,
                                     0,   0,   5,   0,   0,  0, 0, 0, 0};
    EXPECT_EQ(expected, out);
}

TEST(PresetUtils, RecordSizes) {
    auto preset =
        MakePresets({{1, 2, 0, 0, {{10, 1}, {11, 2}}}}).begin()->second;  // name "p0", remarks "r"
    std::vector<char> rec;
    PresetUtils::AppendPresetRecord(*preset, rec);
    ASSERT_EQ(2u + 14 + 2 + 1 + 26, rec.size());
    uint16_t size = 0;
    std::memcpy(&size, rec.data(), 2);
    EXPECT_EQ(14u + 2 + 1 + 26, size);
    EXPECT_EQ(rec.size(), PresetUtils::PresetRecordSize(*preset));

    // Values too long for their fields: cut or left out, sizes still agree.
    PresetFactory factory;
    auto big = factory.Create(1, 2, 0, std::string(300, 'n'), std::string(256, 'r'), 0, 0, true);
    big->SetParameter(0x10000, 1);                       // id needs more than 16 bits
    big->SetChunk(5, std::vector<uint8_t>(0x10000, 1));  // 64 KiB
    big->SetChunk(6, {});
    big->SetParameter(7, 1);
    rec.clear();
    PresetUtils::AppendPresetRecord(*big, rec);
    EXPECT_EQ(2u + 14 + 255 + 255 + 13 + 5, rec.size());
    EXPECT_EQ(rec.size(), PresetUtils::PresetRecordSize(*big));
}

TEST(PresetUtils, UserBufferRoundTrip) {
    auto set = MakeStandardSet();
    set->SetSubtypeMasks(1, 2, 0x3);
    set->SetParameter(10, 0.25, 1, 2, 0x1, false);
    set->SetParameter(99, -3, 2, 2, 0, false);
    set->SetChunk(ZAAC_LINKLAWS, {}, 1, 3, 0);
    std::vector<char> out;
    ASSERT_TRUE(PresetUtils::GetSerializedUserSectionFromPresetSet(set, out));
    uint32_t total = 0;
    std::memcpy(&total, &out[4], 4);
    EXPECT_EQ(out.size(), total);

    ZpsBufferReader reader(nullptr, nullptr, nullptr);
    ASSERT_TRUE(reader.ParseBuffer(std::vector<uint8_t>(out.begin(), out.end()), true));
    EXPECT_EQ(set->GetAllEnabledSubtypeMasks(), reader.GetEnabledMasks());
    ASSERT_EQ(3u, reader.GetUserPresetMap().size());
    for (const auto& kv : reader.GetUserPresetMap()) {
        auto original = set->GetUserPreset(kv.first.m_nOutputMode, kv.first.m_nSoundMode,
                                           kv.first.m_nSubtypeMask);
        EXPECT_EQ(original->GetParameters(), kv.second->GetParameters());
        EXPECT_EQ(original->GetChunks(), kv.second->GetChunks());
        EXPECT_EQ(original->GetName(), kv.second->GetName());
        EXPECT_EQ(original->GetFlags(), kv.second->GetFlags());
        EXPECT_EQ(original->GetPriority(), kv.second->GetPriority());
    }
    // Loading it back over the system presets restores the user state.
    ZpsBufferReader system(nullptr, nullptr, nullptr);
    ASSERT_TRUE(system.ParseBuffer(StandardBuffer(), false));
    ASSERT_TRUE(system.ParseBuffer(std::vector<uint8_t>(out.begin(), out.end()), true));
    auto reloaded = system.Read();
    auto h = reloaded->RequestPresetHandle(1, 2);
    EXPECT_EQ(0x3u, h->GetSubtypeMask());
    double v = 0;
    h->GetParameter(10, v);
    EXPECT_EQ(3.0, v);  // 0x2 layers above the user's 0x1 value
    EXPECT_EQ("night", reloaded->GetTagNames().at(1));
}

class ZpsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zpsXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_dir = tmpl;
    }
    void TearDown() override {
        for (const char* f : {"system.zps", "user.zps", "empty.zps"})
            std::remove(Path(f).c_str());
        rmdir(m_dir.c_str());
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    void WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string m_dir;
};

TEST_F(ZpsFiles, SystemAndUserFiles) {
    WriteFile("system.zps", StandardBuffer());
    WriteFile("empty.zps", {});
    struct Case {
        std::string system, user;
        bool ok;
    } cases[] = {
        {Path("system.zps"), "", true},
        {Path("system.zps"), Path("empty.zps"), true},
        {Path("system.zps"), Path("missing.zps"), false},
        {Path("empty.zps"), "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        ZpsReader reader(c.system, c.user, nullptr, nullptr, nullptr);
        auto set = reader.Read();
        EXPECT_EQ(c.ok, set != nullptr) << c.system << " " << c.user;
        EXPECT_TRUE(!set || set->IsPresetsLoaded());
    }

    // Write the user file, read both back into an existing set.
    auto set = ZpsReader(Path("system.zps"), "", nullptr, nullptr, nullptr).Read();
    ASSERT_TRUE(set);
    set->SetParameter(10, 9, 1, 2, 0, false);
    EXPECT_TRUE(UserZpsWriter(set, Path("user.zps")).Write());
    EXPECT_FALSE(UserZpsWriter(set, m_dir + "/no/such/dir/user.zps").Write());
    EXPECT_FALSE(UserZpsWriter(set, "").Write());
    auto target = MakeStandardSet();
    ZpsReader reader(Path("system.zps"), Path("user.zps"), nullptr, nullptr, nullptr);
    ASSERT_TRUE(reader.Read(target));
    double v = 0;
    target->RequestPresetHandle(1, 2)->GetParameter(10, v);
    EXPECT_EQ(9.0, v);

    std::vector<char> got;
    EXPECT_TRUE(UserZpsBufferWriter(set, [&](const std::vector<char>& b) { got = b; }).Write());
    std::ifstream in(Path("user.zps"), std::ios::binary);
    EXPECT_EQ(got, std::vector<char>(std::istreambuf_iterator<char>(in), {}));
    EXPECT_FALSE(UserZpsBufferWriter(set, nullptr).Write());
}

}  // namespace
}  // namespace OrvexFX
