// The payload records of the custom commands: exact bytes, round trips and
// the refusal of every malformed form.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Shared/Utils/ByteIo.h"
#include "Shared/ZACommands/CZACommandCloseDestroyUnixServerSocket.h"
#include "Shared/ZACommands/CZACommandConfigChunk.h"
#include "Shared/ZACommands/CZACommandCreateListenUnixServerSocket.h"
#include "Shared/ZACommands/CZACommandDouble.h"
#include "Shared/ZACommands/CZACommandIsDefaultSoundMode.h"
#include "Shared/ZACommands/CZACommandMultipleString.h"
#include "Shared/ZACommands/CZACommandPresetSetParametersArray.h"
#include "Shared/ZACommands/CZACommandStringBool.h"
#include "Shared/ZACommands/CZACommandStringUInt.h"
#include "Shared/ZACommands/CZAReplyGetSupportedOutputModeName.h"

namespace OrvexFX {
namespace {

using Bytes = std::vector<uint8_t>;

// The width written follows from the type of the argument, so callers that build records by hand
// spell it out, as in uint32_t{1} or uint8_t{1}.
template <typename T>
void Put(Bytes& b, T v) {
    AppendLE(b, v);
}

// One tagged field with an arbitrary declared length and payload.
void Field(Bytes& b, uint8_t tag, uint32_t length, const Bytes& payload) {
    // The header takes five bytes, one for the tag and four for the length. The length is not
    // checked against the payload, which lets the refusal tests declare a wrong one; for a list
    // header the same four bytes carry the number of strings.
    Put(b, tag);
    Put(b, length);
    b.insert(b.end(), payload.begin(), payload.end());
}

// Decodes the whole buffer into a new record and returns only whether it was accepted, so nothing
// from an earlier decode can affect the answer.
template <typename R>
bool Decodes(const Bytes& b) {
    R r;
    return r.FromBuffer(b.data(), static_cast<uint32_t>(b.size()));
}

TEST(CommandRecords, TaggedRecordsRoundTrip) {
    // The empty second string checks that an item of length 0 survives the round trip and is not
    // dropped.
    CZACommandMultipleString two({"/data/a.zps", ""});
    CZACommandMultipleString back;
    Bytes b = two.ToBuffer();
    ASSERT_TRUE(back.FromBuffer(b.data(), static_cast<uint32_t>(b.size())));
    EXPECT_EQ(back.GetStrings(), two.GetStrings());

    CZACommandStringUInt su("ORVEX_LOG_Preset", 4), su2;
    b = su.ToBuffer();
    ASSERT_TRUE(su2.FromBuffer(b.data(), static_cast<uint32_t>(b.size())));
    EXPECT_EQ(su2.GetString(), "ORVEX_LOG_Preset");
    EXPECT_EQ(su2.GetUInt(), 4u);

    CZACommandStringBool sb("STDOUT", true), sb2;
    b = sb.ToBuffer();
    ASSERT_TRUE(sb2.FromBuffer(b.data(), static_cast<uint32_t>(b.size())));
    EXPECT_EQ(sb2.GetString(), "STDOUT");
    EXPECT_TRUE(sb2.GetBool());

    CZACommandDouble d(-12.5), d2;
    b = d.ToBuffer();
    // Five header bytes and eight for the double.
    EXPECT_EQ(b.size(), 13u);
    ASSERT_TRUE(d2.FromBuffer(b.data(), static_cast<uint32_t>(b.size())));
    EXPECT_EQ(d2.GetDouble(), -12.5);

    CZACommandConfigChunk c({'[', 'a', ']'}, 0xDEADBEEF, 2), c2;
    b = c.ToBuffer();
    // The data block takes 5 + 3 bytes, and the CRC and the chunk type take 5 + 4 each, 26 in all.
    EXPECT_EQ(b.size(), 5u + 3 + 9 + 9);
    ASSERT_TRUE(c2.FromBuffer(b.data(), static_cast<uint32_t>(b.size())));
    EXPECT_EQ(c2.GetData(), c.GetData());
    EXPECT_EQ(c2.GetCrc(), 0xDEADBEEFu);
    EXPECT_EQ(c2.GetChunkType(), 2u);
}

TEST(CommandRecords, TaggedBytesAreExact) {
    // An empty list still writes its header, tag 10 with a count of 0.
    EXPECT_EQ(CZACommandMultipleString(std::vector<std::string>{}).ToBuffer(),
              (Bytes{10, 0, 0, 0, 0}));
    // Each string follows the list header as a field of its own with tag 9, and its bytes carry no
    // terminator: 5 + 5 + 2 = 12 bytes.
    EXPECT_EQ(CZACommandMultipleString({"ab"}).ToBuffer(),
              (Bytes{10, 1, 0, 0, 0, 9, 2, 0, 0, 0, 'a', 'b'}));
    // A bool field is true for any non-zero byte.
    Bytes b;
    Field(b, 9, 1, {'x'});
    Field(b, 7, 1, {0x80});
    CZACommandStringBool sb;
    ASSERT_TRUE(sb.FromBuffer(b.data(), static_cast<uint32_t>(b.size())));
    EXPECT_TRUE(sb.GetBool());
}

// Each case alters one thing in an otherwise valid record and must fail to decode. The first case
// is negated: it decodes the unaltered form, so it proves that the later refusals come from the
// alteration and not from the helper.
TEST(CommandRecords, TaggedRefusals) {
    struct Case {
        const char* name;
        std::function<bool()> decodes;
    };
    // The accepted form is a string field followed by tag 3 with length 4 and four bytes. The
    // parameters change the tag, the length or the payload of the second field, or add a byte
    // after it.
    auto stringUInt = [](uint8_t uintTag, uint32_t uintLength, Bytes payload, bool extra) {
        Bytes b;
        Field(b, 9, 3, {'t', 'a', 'g'});
        Field(b, uintTag, uintLength, payload);
        if (extra)
            b.push_back(0);
        return Decodes<CZACommandStringUInt>(b);
    };
    // The buffer holds exactly one string of one byte, so only count 1 with length 1 would be
    // right. The count 0xFFFFFFFF also shows that a reader must not trust the count when it
    // reserves memory or loops.
    auto stringList = [](uint32_t count, uint32_t firstLength) {
        Bytes b;
        Field(b, 10, count, {});
        Field(b, 9, firstLength, {'a'});
        return Decodes<CZACommandMultipleString>(b);
    };
    const Case cases[] = {
        {"well formed",
         [&] {
             return !stringUInt(3, 4, {1, 0, 0, 0}, false);
         }},
        {"uint32 of length 2",
         [&] {
             return stringUInt(3, 2, {1, 0}, false);
         }},
        {"one extra byte",
         [&] {
             return stringUInt(3, 4, {1, 0, 0, 0}, true);
         }},
        {"wrong tag",
         [&] {
             return stringUInt(5, 4, {1, 0, 0, 0}, false);
         }},
        {"field past the end",
         [&] {
             return stringUInt(3, 4, {1, 0}, false);
         }},
        {"string longer than the data", [&] { return stringList(1, 2); }},
        {"more strings than the data holds", [&] { return stringList(0xFFFFFFFF, 1); }},
        {"fewer strings than the data holds", [&] { return stringList(0, 1); }},
        {"double of length 4",
         [&] {
             Bytes b;
             Field(b, 5, 4, {0, 0, 0, 0});
             return Decodes<CZACommandDouble>(b);
         }},
        {"byte block past the end",
         [&] {
             Bytes b;
             // The declared length is close to 4 GiB while three bytes follow, so it has to be
             // compared with the bytes that are left.
             Field(b, 11, 0xFFFFFFF0, {1, 2, 3});
             return Decodes<CZACommandConfigChunk>(b);
         }},
        {"empty buffer", [&] { return Decodes<CZACommandDouble>({}); }},
        {"null buffer",
         [&] {
             // The size of 5 would be enough for a list header, so the size alone does not rule
             // this input out.
             CZACommandMultipleString r;
             return r.FromBuffer(nullptr, 5);
         }},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.decodes()) << c.name;
}

// Builds the record by hand: four 32-bit fields, then all ids, then all values, then one flag
// byte, which makes 17 + 12 * pairs bytes. The count written in front is separate from the number
// of pairs present, so the two can disagree.
Bytes ParametersArray(uint32_t count, size_t pairs, size_t extra) {
    Bytes b;
    Put(b, count);
    Put(b, int32_t{2});
    Put(b, int32_t{-1});
    Put(b, uint32_t{0x4});
    // Ids run 100, 101 and so on, and values 0.5, 1.0 and so on, so the last element of each list
    // shows whether the whole list was read from the right offset.
    for (size_t i = 0; i < pairs; ++i)
        Put(b, static_cast<uint32_t>(100 + i));
    for (size_t i = 0; i < pairs; ++i)
        Put(b, 0.5 * static_cast<double>(i + 1));
    Put(b, uint8_t{1});
    b.insert(b.end(), extra, 0);
    return b;
}

// A record is accepted only if its size is exactly 17 + 12 * count with at least one pair, for
// example 53 bytes for a count of 3.
TEST(CommandRecords, PresetSetParametersArraySizes) {
    struct Case {
        uint32_t count;
        size_t pairs, extra;
        bool ok;
    } cases[] = {
        {1, 1, 0, true},            // 29 bytes, the minimum
        {1, 1, 1, false},           // 30 bytes
        {3, 3, 0, true},            // 53 bytes
        {3, 2, 0, false},           // count says more than the bytes hold
        {0, 0, 0, false},           // 17 bytes, under the minimum
        {2, 1, 0, false},           // 29 bytes but count 2
        {0x15555556, 1, 0, false},  // 17 + 12 * count wraps to 29 in 32 bits
    };
    for (const Case& c : cases) {
        Bytes b = ParametersArray(c.count, c.pairs, c.extra);
        CZACommandPresetSetParametersArray r;
        EXPECT_EQ(r.FromBuffer(b.data(), static_cast<uint32_t>(b.size())), c.ok)
            << c.count << " " << b.size();
        if (c.ok) {
            EXPECT_EQ(r.GetIds().size(), c.count);
            EXPECT_EQ(r.GetOutputMode(), 2);
            EXPECT_EQ(r.GetSoundMode(), -1);
            EXPECT_EQ(r.GetSubtypeMask(), 0x4u);
            // With a count of 3 the last id is 102 and the last value 1.5.
            EXPECT_EQ(r.GetIds().back(), 100 + c.count - 1);
            EXPECT_EQ(r.GetValues().back(), 0.5 * c.count);
            EXPECT_TRUE(r.GetFlag());
            // Encoding the decoded record must give back the handmade bytes, which ties the writer
            // to the same layout as the reader.
            EXPECT_EQ(r.ToBuffer(), b);
        }
    }
    CZACommandPresetSetParametersArray r;
    // 29 is the size of a valid record with one pair, so the size gives no reason to refuse; the
    // null pointer does.
    EXPECT_FALSE(r.FromBuffer(nullptr, 29));
}

TEST(CommandRecords, SocketRecords) {
    CZACommandCreateListenUnixServerSocket create(true, "zelm0"), create2;
    Bytes b = create.ToBuffer();
    // Eight fixed bytes and the five of the name, which has no terminator.
    ASSERT_EQ(b.size(), 13u);
    ASSERT_TRUE(create2.FromBuffer(b.data(), 13));
    EXPECT_TRUE(create2.GetFlag());
    EXPECT_EQ(create2.GetName(), "zelm0");
    EXPECT_FALSE(create2.FromBuffer(b.data(), 12));  // length says 5, 4 follow
    b.push_back('x');
    EXPECT_FALSE(create2.FromBuffer(b.data(), 14));
    // An empty name can be encoded but is refused when decoded, because the record then ends after
    // its fixed part.
    EXPECT_FALSE(Decodes<CZACommandCreateListenUnixServerSocket>(
        CZACommandCreateListenUnixServerSocket(false, "").ToBuffer()));  // 8 bytes

    CZACommandCloseDestroyUnixServerSocket close("zelm0"), close2;
    b = close.ToBuffer();
    // A four-byte length and the five bytes of the name.
    ASSERT_EQ(b.size(), 9u);
    ASSERT_TRUE(close2.FromBuffer(b.data(), 9));
    EXPECT_EQ(close2.GetName(), "zelm0");
    // The wrapped sum of 1 is smaller than the five bytes present, so a 32-bit check would let
    // this length through. It has to be compared without overflow.
    Bytes huge;
    Put(huge, uint32_t{0xFFFFFFFD});  // 4 + L wraps to 1 in 32 bits
    huge.push_back('a');
    EXPECT_FALSE(Decodes<CZACommandCloseDestroyUnixServerSocket>(huge));
    // Length 0 matches the buffer exactly, yet it is refused because the name must not be empty.
    EXPECT_FALSE(Decodes<CZACommandCloseDestroyUnixServerSocket>({0, 0, 0, 0}));
}

TEST(CommandRecords, IsDefaultSoundMode) {
    // The lists differ in length and the shorter one sets the count, so output mode 3 has no
    // partner and is missing after the round trip below.
    CZACommandIsDefaultSoundMode q({1, 2, 3}, {4, 5});
    ASSERT_EQ(q.GetCount(), 2u);
    q.SetResult(1, true);
    q.SetResult(7, true);  // outside: ignored
    Bytes b = q.ToBuffer();
    // A four-byte count, then nine bytes for each pair: two 32-bit modes and one result byte.
    ASSERT_EQ(b.size(), 4u + 9 * 2);
    // The last byte is the result of the last pair, which was set above.
    EXPECT_EQ(b.back(), 1);
    CZACommandIsDefaultSoundMode back;
    ASSERT_TRUE(back.FromBuffer(b.data(), static_cast<uint32_t>(b.size())));
    EXPECT_EQ(back.GetOutputModes(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(back.GetSoundModes(), (std::vector<uint32_t>{4, 5}));
    EXPECT_FALSE(back.GetResult(0));
    EXPECT_TRUE(back.GetResult(1));

    EXPECT_TRUE(Decodes<CZACommandIsDefaultSoundMode>({0, 0, 0, 0}));  // no pairs
    EXPECT_FALSE(Decodes<CZACommandIsDefaultSoundMode>({0, 0, 0}));
    // One byte short of the 22 that two pairs need.
    b.pop_back();
    EXPECT_FALSE(Decodes<CZACommandIsDefaultSoundMode>(b));
    Bytes wrap;
    Put(wrap, uint32_t{0x1C71C71D});  // 4 + 9 * count wraps to 9 in 32 bits
    // The five filler bytes bring the buffer to 9 bytes, exactly the wrapped size, so a size check
    // in 32 bits would accept a count of about 477 million pairs.
    wrap.insert(wrap.end(), 5, 0);
    EXPECT_FALSE(Decodes<CZACommandIsDefaultSoundMode>(wrap));
}

TEST(CommandRecords, OutputModeNames) {
    const std::string longName(70, 'n');
    CZAReplyGetSupportedOutputModeName names({{7, "Headphones"}, {2, longName}});
    Bytes b = names.ToBuffer();
    // Each entry has eight header bytes, the mode and the name length, then the name. The
    // 70-character name is cut to 64, so the entries take 72 and 18 bytes.
    ASSERT_EQ(b.size(), 8u + 64 + 8 + 10);
    uint32_t first = 0, length = 0;
    std::memcpy(&first, b.data(), 4);
    std::memcpy(&length, b.data() + 4, 4);
    EXPECT_EQ(first, 2u);  // increasing mode order
    EXPECT_EQ(length, 64u);
    CZAReplyGetSupportedOutputModeName back;
    ASSERT_TRUE(back.FromBuffer(b.data(), static_cast<uint32_t>(b.size())));
    EXPECT_EQ(back.GetNames().at(2), std::string(64, 'n'));
    EXPECT_EQ(back.GetNames().at(7), "Headphones");

    // There is no count field in front, so an empty map gives an empty buffer.
    EXPECT_TRUE(
        CZAReplyGetSupportedOutputModeName(std::map<uint32_t, std::string>{}).ToBuffer().empty());
    // Entries must end exactly at the end of the buffer.
    Bytes cut(b.begin(), b.end() - 1);
    EXPECT_FALSE(Decodes<CZAReplyGetSupportedOutputModeName>(cut));
    // Added to the eight header bytes in 32 bits, this length wraps to 7, less than the nine bytes
    // present, so the check must not overflow.
    Bytes lying;
    Put(lying, uint32_t{1});
    Put(lying, uint32_t{0xFFFFFFFF});
    lying.push_back('a');
    EXPECT_FALSE(Decodes<CZAReplyGetSupportedOutputModeName>(lying));
    Bytes noName;  // header of a second entry with the name missing
    Put(noName, uint32_t{1});
    Put(noName, uint32_t{1});
    noName.push_back('a');
    Put(noName, uint32_t{2});
    Put(noName, uint32_t{3});
    EXPECT_FALSE(Decodes<CZAReplyGetSupportedOutputModeName>(noName));
    // Eight zero bytes form a complete header for mode 0 with a name of length 0, and an entry
    // without a name is refused.
    EXPECT_FALSE(Decodes<CZAReplyGetSupportedOutputModeName>(Bytes(8, 0)));
}

}  // namespace
}  // namespace OrvexFX
