/*
 * Covers the binary preset format in both directions: buffers built by hand go into the reader,
 * and sets changed at run time go through the writers and back. The helpers put together sections
 * and records byte by byte, so tests can give lengths and counts that disagree with the data. Many
 * checks compare the offset at which parsing stopped, which separates a section that was left out
 * from a record that could not be read. The last two tests do the same with real files in a
 * temporary folder, including paths that are not regular files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/UserZpsWriter.h"
#include "Cross/PresetSet/ZpsReader.h"
#include "PresetFixtures.h"
#include "support/TempDir.h"

namespace OrvexFX {
namespace {

using namespace testing_presets;

// A 16-bit count, then the records in key order. The count has to match the number of records,
// since the reader relies on it to know how many follow.
std::vector<char> PresetsBody(const PresetMap& presets) {
    std::vector<char> body;
    AppendLE(body, static_cast<uint16_t>(presets.size()));
    for (const auto& kv : presets)
        PresetUtils::AppendPresetRecord(*kv.second, body);
    return body;
}

// Two tags, then the six standard presets. A tag is an id byte, a length byte and the text, so 13
// = 2 + 4 + 2 + 5. The size is passed explicitly because the data begins with a zero byte, and the
// literals are split because the letters after \x04 would otherwise be read as hex digits.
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
        .Section(4, PresetsBody(MakePresets(StandardPresets())))
        .Done();
}

// A tiny record by hand: OM 1, SM 2, mask 0, the given items.
std::vector<char> RecordWithItems(const std::vector<char>& items, uint16_t count) {
    // The fixed part takes 16 bytes: size at 0, modes at 2 and 3, mask at 4, item count at 8,
    // priority at 10, a reserved byte at 11, flags at 12, and the name and remarks lengths at 14
    // and 15. The size stays 0, and the count is taken from the caller, not derived from the
    // items.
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

// The length is written as given, not taken from the value, so that a test can make the two
// disagree. An item is 5 bytes of header plus its value.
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
    // Four bytes of magic and four of total size. A header alone is a valid buffer: it gives a
    // set, but one that isn't loaded.
    ASSERT_EQ(8u, bytes.size());
    EXPECT_TRUE(empty.ParseBuffer(bytes, false));
    auto set = empty.Read();
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->IsPresetsLoaded());

    ZpsBufferReader none(nullptr, nullptr, nullptr);
    EXPECT_EQ(nullptr, none.Read());  // nothing parsed

    bytes = StandardBuffer();
    auto smaller = bytes;
    // The size field may be smaller than the buffer, but not larger: 12 is accepted, while one
    // byte more than the real size is refused.
    PatchLE(smaller, 4, uint32_t{12});
    EXPECT_TRUE(ZpsBufferReader(nullptr, nullptr, nullptr).ParseBuffer(smaller, false));
    auto larger = bytes;
    PatchLE(larger, 4, static_cast<uint32_t>(bytes.size() + 1));
    // One capture spans all three refused buffers, so the two log checks below look for the size
    // message and the magic message among the same lines.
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

// Type 0 is a double, type 3 a chunk, and type 5 is unknown and skipped by its length. That chunk
// 12 is still found shows that the reader moved on by 8 bytes for the double, not by the 4 its
// length names. A chunk of length 0 is kept as an empty one.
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

TEST(ZpsBufferReader, SectionLengthsOnlyBoundTheEndCheck) {
    // Tags, presets, remarks: the presets section's length field is off by
    // `delta`. Sections are read field by field from where their id ends, and
    // reading goes on where the parser stopped, so the length changes nothing
    // while the section still fits the buffer.
    std::vector<char> remarks{3, 'a', 'b', 'c'};
    const auto good = ZpsBuilder()
                          .Section(2, {0})
                          .Section(4, PresetsBody(MakePresets(StandardPresets())))
                          .Section(3, remarks)
                          .Done();
    // The presets section starts at 14: 8 bytes of header, then the tags section with its 4-byte
    // length, its id and one body byte.
    const size_t presetsAt = 8 + 4 + 1 + 1;
    uint32_t length = 0;
    std::memcpy(&length, &good[presetsAt], 4);
    const size_t presetsEnd = presetsAt + 4 + length;
    // A section's length counts the id byte and the body. The remarks section behind the presets
    // takes 4 + 1 + 4 = 9 bytes, so a delta of 9 ends exactly at the end of the buffer and still
    // loads, while 10 claims one byte too many.
    struct Case {
        int64_t delta;
        bool loads;  // the presets; otherwise parsing ends, successfully, before them
    } cases[] = {
        {-1, true},
        {1, true},
        {1 - static_cast<int64_t>(length), true},                // L = 1: only the id byte
        {-static_cast<int64_t>(length), true},                   // L = 0
        {static_cast<int64_t>(good.size() - presetsEnd), true},  // reaches the end exactly
        {static_cast<int64_t>(good.size() - presetsEnd) + 1, false},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        // The sum is formed in 64-bit signed arithmetic because delta can be negative, and is
        // never below 0 for these rows.
        PatchLE(bytes, presetsAt, static_cast<uint32_t>(static_cast<int64_t>(length) + c.delta));
        ZpsBufferReader reader(nullptr, nullptr, nullptr);
        ASSERT_TRUE(reader.ParseBuffer(bytes, false)) << c.delta;
        EXPECT_EQ(c.loads ? 6u : 0u, reader.GetSystemPresetMap().size()) << c.delta;
        EXPECT_EQ(c.loads, reader.GetSystemInformation().m_strRemarks == "abc") << c.delta;
        // Stopping at the start of the presets section, offset 14, means that neither it nor the
        // remarks behind it were read, although the parse reports success.
        EXPECT_EQ(c.loads ? bytes.size() : presetsAt, reader.GetStopOffset()) << c.delta;
    }

    // Unknown sections are skipped to the end their length gives.
    auto presets = PresetsBody(MakePresets({{1, 2, 0, 0, {{10, 1}}}}));
    ZpsBufferReader skipping(nullptr, nullptr, nullptr);
    skipping.NoteIgnored(true);
    EXPECT_TRUE(
        skipping.ParseBuffer(ZpsBuilder().Section(9, {1, 2, 3}).Section(4, presets).Done(), false));
    EXPECT_EQ(1u, skipping.GetSystemPresetMap().size());
    ASSERT_EQ(2u, skipping.GetSections().size());
    EXPECT_EQ(9u, skipping.GetSections()[0].m_nId);
    // 8 bytes of header, then the unknown section with 4 + 1 + 3 bytes, puts the next section at
    // 16. The offset is that of the section's length field.
    EXPECT_EQ(16u, skipping.GetSections()[1].m_nOffset);
}

TEST(ZpsBufferReader, CutBuffersStopAtTheLastWholeSection) {
    const auto good = StandardBuffer();
    // 27 bytes: the header, then the length, id, tag count and 13 tag bytes.
    const size_t tagsEnd = 8 + 4 + 1 + 1 + 13;
    for (size_t n = 0; n <= good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        // The size field is set to the cut length as soon as it exists. Otherwise the size check
        // would refuse the buffer before any section was looked at.
        if (n >= 8)
            PatchLE(cut, 4, static_cast<uint32_t>(n));
        ZpsBufferReader r(nullptr, nullptr, nullptr);
        const bool ok = r.ParseBuffer(cut, false);
        if (n < 8) {
            EXPECT_FALSE(ok) << n;
            // The offset names the field that was cut: with fewer than 4 bytes the magic at 0,
            // with 4 to 7 bytes the size at 4.
            EXPECT_EQ(n < 4 ? 0u : 4u, r.GetStopOffset()) << n;
            continue;
        }
        // A cut section ends the parse, successfully, before it.
        ASSERT_TRUE(ok) << n;
        // The last boundary that fits: the full length, or 27 after the tags, or 8 after the
        // header. A cut at 40 gives 27, with two tags and no presets.
        const size_t whole = n == good.size() ? n : n >= tagsEnd ? tagsEnd : 8;
        EXPECT_EQ(whole, r.GetStopOffset()) << n;
        EXPECT_EQ(n >= tagsEnd ? 2u : 0u, r.GetTagNames().size()) << n;
        EXPECT_EQ(n == good.size() ? 6u : 0u, r.GetSystemPresetMap().size()) << n;
    }
}

TEST(ZpsBufferReader, AFailedParseNamesTheFieldItCouldNotRead) {
    // One record whose chunk claims more bytes than follow.
    std::vector<char> items;
    Item(items, 10, 0, 8, Double(1.5));
    // The chunk claims 200 bytes and has two. The section's own length is right, so the parser
    // enters the record and fails there; a section that doesn't fit the buffer ends the parse with
    // success instead.
    Item(items, 12, 3, 200, {7, 8});
    std::vector<char> body;
    AppendLE(body, uint16_t{1});
    auto rec = RecordWithItems(items, 2);
    AppendRaw(body, rec.data(), rec.size());
    const auto bytes = ZpsBuilder().Section(4, body).Done();
    ZpsBufferReader reader(nullptr, nullptr, nullptr);
    zplatform::StartLogCapture();
    EXPECT_FALSE(reader.ParseBuffer(bytes, false));
    EXPECT_TRUE(LogContains(zplatform::StopLogCapture(), "ParsePreset error"));
    EXPECT_EQ(bytes.size() - 2, reader.GetStopOffset());  // the chunk's first byte
}

// Collecting the ignored values is optional and doesn't change what is loaded. The entries come in
// the order the reader notices them, which isn't strictly ascending.
TEST(ZpsBufferReader, IgnoredValuesAreListedOnRequest) {
    std::vector<char> info;
    // Of the third word, 0x00050006, only the low half is used, so 6 is kept and the 5 is
    // reported. Of the two words at the end, the zero isn't reported and the 7 is.
    for (uint32_t w : {1u, 0x00020003u, 0x00050006u, 0u, 7u})  // first, bytes, second, two ignored
        AppendLE(info, w);
    std::vector<char> items;
    Item(items, 10, 0, 4, Double(1.5));
    Item(items, 11, 5, 3, {'a', 'b', 'c'});
    Item(items, 10, 0, 8, Double(2.5));
    auto rec = RecordWithItems(items, 3);
    rec[11] = 9;  // reserved byte
    std::vector<char> body;
    AppendLE(body, uint16_t{1});
    AppendRaw(body, rec.data(), rec.size());
    const auto bytes = ZpsBuilder().Section(1, info).Section(4, body).Done();
    // The record starts at 40: header 8, information section 25, then 4 + 1 + 2 bytes for the
    // length, id and record count. Its items start 16 bytes later, at 56.
    const size_t recAt = 8 + 4 + 1 + 20 + 4 + 1 + 2, itemsAt = recAt + 16;
    ZpsBufferReader reader(nullptr, nullptr, nullptr);
    reader.NoteIgnored(true);
    ASSERT_TRUE(reader.ParseBuffer(bytes, false));
    EXPECT_EQ(0x0006u, reader.GetSystemInformation().m_nSecondWord);
    std::vector<std::pair<size_t, ZpsIgnoredKind>> got;
    for (const auto& n : reader.GetIgnored())
        got.emplace_back(n.m_nOffset, n.m_eKind);
    // The first item takes 5 + 8 bytes and the second 5 + 3, so they start at 0, 13 and 21 from
    // itemsAt; a length field lies 3 bytes into its item. The record size comes last although its
    // offset is lower, since it can be compared only when the items have been read.
    const std::vector<std::pair<size_t, ZpsIgnoredKind>> expected{
        {13 + 8, ZpsIgnoredKind::kSecondWordHigh},
        {13 + 16, ZpsIgnoredKind::kInformationWord},
        {recAt + 11, ZpsIgnoredKind::kReservedByte},
        {itemsAt + 3, ZpsIgnoredKind::kParameterLength},
        {itemsAt + 13, ZpsIgnoredKind::kUnknownItem},
        {itemsAt + 21, ZpsIgnoredKind::kRepeatedItem},
        {recAt, ZpsIgnoredKind::kRecordSize},  // RecordWithItems leaves the size field 0
    };
    EXPECT_EQ(expected, got);
    double v = 0;
    reader.GetSystemPresetMap().at({1, 2, 0})->GetParameter(10, v);
    // The repeated item is both reported and used: 2.5 replaces the earlier 1.5.
    EXPECT_EQ(2.5, v);

    ZpsBufferReader quiet(nullptr, nullptr, nullptr);
    ASSERT_TRUE(quiet.ParseBuffer(bytes, false));
    EXPECT_TRUE(quiet.GetIgnored().empty());
}

// Covers both kinds of repeat: tag id 3 twice within one section, and one preset key in two
// separate sections. The second presets section is merged into the same map, and its value 2 wins.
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
    // A null set is refused, not written as an empty buffer.
    EXPECT_FALSE(PresetUtils::GetSerializedUserSectionFromPresetSet(nullptr, out));
    std::shared_ptr<const IPresetSet> set = MakeStandardSet();
    ASSERT_TRUE(PresetUtils::GetSerializedUserSectionFromPresetSet(set, out));
    // The six user presets are all empty, so no record is written. What remains is 8 bytes of
    // header, a section length of 7, and then the id 5 with six zero bytes, 19 in all.
    const std::vector<char> expected{'B', 'P', 'A', 'Z', 19, 0, 0, 0, 7, 0,
                                     0,   0,   5,   0,   0,  0, 0, 0, 0};
    EXPECT_EQ(expected, out);
}

TEST(PresetUtils, RecordSizes) {
    auto preset =
        MakePresets({{1, 2, 0, 0, {{10, 1}, {11, 2}}}}).begin()->second;  // name "p0", remarks "r"
    std::vector<char> rec;
    PresetUtils::AppendPresetRecord(*preset, rec);
    // Size field 2, fixed part 14, name 2, remarks 1, and two parameters of 5 + 8 bytes: 45. The
    // stored size doesn't count its own two bytes and is therefore 43.
    ASSERT_EQ(2u + 14 + 2 + 1 + 26, rec.size());
    uint16_t size = 0;
    std::memcpy(&size, rec.data(), 2);
    EXPECT_EQ(14u + 2 + 1 + 26, size);
    EXPECT_EQ(rec.size(), PresetUtils::PresetRecordSize(*preset));

    // Values too long for their fields: cut or left out, sizes still agree.
    PresetFactory factory;
    // The name and remarks are cut to 255, the most a length byte can hold. The parameter with the
    // 17-bit id and the chunk of 65536 bytes are left out, which leaves 13 bytes for parameter 7
    // and 5 for the empty chunk.
    auto big = factory.Create(1, 2, 0, std::string(300, 'n'), std::string(256, 'r'), 0, 0, true);
    big->SetParameter(0x10000, 1);                       // id needs more than 16 bits
    big->SetChunk(5, std::vector<uint8_t>(0x10000, 1));  // 64 KiB
    big->SetChunk(6, {});
    big->SetParameter(7, 1);
    rec.clear();
    PresetUtils::AppendPresetRecord(*big, rec);
    EXPECT_EQ(2u + 14 + 255 + 255 + 13 + 5, rec.size());
    // The size function has to apply the same cuts and omissions as the writer, or the two would
    // disagree for such presets.
    EXPECT_EQ(rec.size(), PresetUtils::PresetRecordSize(*big));
}

TEST(PresetUtils, UserBufferRoundTrip) {
    auto set = MakeStandardSet();
    // Enabling masks writes no preset record of its own. The three changes below each touch a
    // different user preset, hence the three records expected; the empty link law chunk is enough
    // to make its preset count as not empty.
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
    // The enabled masks travel in the user buffer together with the presets.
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
    // One reader takes both buffers, and the flag tells it which is the user's. Only then does
    // Read combine them into a set.
    ASSERT_TRUE(system.ParseBuffer(StandardBuffer(), false));
    ASSERT_TRUE(system.ParseBuffer(std::vector<uint8_t>(out.begin(), out.end()), true));
    auto reloaded = system.Read();
    auto h = reloaded->RequestPresetHandle(1, 2);
    EXPECT_EQ(0x3u, h->GetSubtypeMask());
    double v = 0;
    h->GetParameter(10, v);
    // With 0x3 enabled, parameter 10 goes 1, 2, 0.25, 3.
    EXPECT_EQ(3.0, v);  // 0x2 layers above the user's 0x1 value
    EXPECT_EQ("night", reloaded->GetTagNames().at(1));
}

// The folder is a member and the test framework creates the fixture anew for each test, so files
// from one test aren't seen by another.
class ZpsFiles : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }
    std::string Path(const char* name) const { return m_dir.Path(name); }
    void WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
        m_dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    zelmtest::TempDir m_dir{"zelm_zps"};
};

TEST_F(ZpsFiles, SystemAndUserFiles) {
    WriteFile("system.zps", StandardBuffer());
    WriteFile("empty.zps", {});
    ASSERT_EQ(0, mkfifo(Path("fifo.zps").c_str(), 0600));  // would block a plain open
    // An empty user path means that there is no user file, and an empty user file means no
    // changes; both load. A user path that is given but can't be read fails the whole load, and an
    // empty system file is refused.
    struct Case {
        std::string system, user;
        bool ok;
    } cases[] = {
        {Path("system.zps"), "", true},
        {Path("system.zps"), Path("empty.zps"), true},
        {Path("system.zps"), Path("missing.zps"), false},
        {Path("system.zps"), Path("fifo.zps"), false},
        {Path("fifo.zps"), "", false},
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
    EXPECT_FALSE(UserZpsWriter(set, Path("no/such/dir/user.zps")).Write());
    EXPECT_FALSE(UserZpsWriter(set, Path("fifo.zps")).Write());  // no reader: would block
    EXPECT_FALSE(UserZpsWriter(set, m_dir.Path()).Write());      // a folder
    EXPECT_FALSE(UserZpsWriter(set, "").Write());
    {
        // A link at the name is not followed: what it points at is kept.
        FILE* f = fopen(Path("victim").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("keep", f);
        fclose(f);
        ASSERT_EQ(symlink(Path("victim").c_str(), Path("link.zps").c_str()), 0);
        EXPECT_FALSE(UserZpsWriter(set, Path("link.zps")).Write());
        struct stat st;
        // stat follows links, but the path given is the target itself: still the 4 bytes of
        // "keep", so nothing was written through the link.
        ASSERT_EQ(stat(Path("victim").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 4);
    }
    // Reads into a set that already exists. Its base value 1 for parameter 10 is overlaid by the 9
    // from the user file.
    auto target = MakeStandardSet();
    ZpsReader reader(Path("system.zps"), Path("user.zps"), nullptr, nullptr, nullptr);
    ASSERT_TRUE(reader.Read(target));
    double v = 0;
    target->RequestPresetHandle(1, 2)->GetParameter(10, v);
    EXPECT_EQ(9.0, v);

    std::vector<char> got;
    // The callback must receive the very bytes that the file writer stored for the same set;
    // without a callback the write fails.
    EXPECT_TRUE(UserZpsBufferWriter(set, [&](const std::vector<char>& b) { got = b; }).Write());
    std::ifstream in(Path("user.zps"), std::ios::binary);
    EXPECT_EQ(got, std::vector<char>(std::istreambuf_iterator<char>(in), {}));
    EXPECT_FALSE(UserZpsBufferWriter(set, nullptr).Write());
}

// The user file is replaced whole through a temporary file and a rename: a
// new file gets the mode of the process mask, a replaced one keeps its own,
// a file of two links is refused, and nothing is left behind.
TEST_F(ZpsFiles, UserFileIsReplacedAtomically) {
    auto set = MakeStandardSet();
    ASSERT_TRUE(set->SetParameter(10, 9, 1, 2, 0, false));
    // The mask can be read only by setting another one, so it is put back at once. It belongs to
    // the whole process.
    const mode_t mask = umask(022);
    umask(mask);  // read back: left as it was
    ASSERT_TRUE(UserZpsWriter(set, Path("new.zps")).Write());
    struct stat st;
    ASSERT_EQ(stat(Path("new.zps").c_str(), &st), 0);
    // With a mask of 022, for example, the new file gets 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    // An existing file keeps its inode's mode, not its inode.
    ASSERT_EQ(chmod(Path("new.zps").c_str(), 0600), 0);
    // Taken from the stat before the mode change, which is valid because chmod doesn't give the
    // file another inode.
    const ino_t before = st.st_ino;
    ASSERT_TRUE(set->SetParameter(10, 8, 1, 2, 0, false));
    ASSERT_TRUE(UserZpsWriter(set, Path("new.zps")).Write());
    ASSERT_EQ(stat(Path("new.zps").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(st.st_ino, before);  // renamed over, never written in place
    // With a second name for the same file, a rename would give new.zps the new content and leave
    // other.zps with the old one.
    ASSERT_EQ(link(Path("new.zps").c_str(), Path("other.zps").c_str()), 0);
    EXPECT_FALSE(UserZpsWriter(set, Path("new.zps")).Write());
    // Listed after two successful writes and one refused one, so a temporary file left by either
    // outcome would appear here.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.Path()))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"new.zps", "other.zps"}));
    // umask returns the value in force, so this shows that the writer left the process mask as it
    // was.
    EXPECT_EQ(umask(mask), mask);
}

}  // namespace
}  // namespace OrvexFX
