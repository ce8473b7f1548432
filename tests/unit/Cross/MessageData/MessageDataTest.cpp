// Parameter-array messages: bytes, order, repeated ids and refusals.
#include <gtest/gtest.h>

#include "Cross/MessageData/ParameterArrayMessageData.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(MessageData, ParameterArrayBytesAndRoundTrip) {
    // Repeated ids keep the later value; the body is in ascending id order.
    GetParameterArrayMessageData m({9, 3, 9}, {1.0, 2.0, 4.0});
    Bytes b = m.Serialize();
    // Little-endian layout: message id, count, then a 4-byte id and an 8-byte double per value.
    // The count is 2, not 3, because id 9 was given twice and 4.0 replaced 1.0.
    Bytes expected;
    AppendLE(expected, uint32_t{4});
    AppendLE(expected, uint32_t{2});
    AppendLE(expected, uint32_t{3});
    AppendLE(expected, 2.0);
    AppendLE(expected, uint32_t{9});
    AppendLE(expected, 4.0);
    EXPECT_EQ(b, expected);

    // A different message type reads the bytes, so Parse has to accept id 4 here although this
    // type writes 34 itself.
    LinkLawSourceParameterArrayMessageData back;
    ASSERT_TRUE(back.Parse(b.data(), b.size()));
    EXPECT_EQ(back.GetValues(), (std::map<uint32_t, double>{{3, 2.0}, {9, 4.0}}));
    EXPECT_EQ(LinkLawSourceParameterArrayMessageData(std::map<uint32_t, double>{}).Serialize(),
              (Bytes{34, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MessageData, Refusals) {
    Bytes good = GetParameterArrayMessageData({{1, 0.5}}).Serialize();
    // Replaces one 32-bit word in a copy of the 20-byte message: offset 0 is the message id,
    // offset 4 the count.
    auto with = [&](size_t at, uint32_t word) {
        Bytes b = good;
        PatchLE(b, at, word);
        return b;
    };
    // In the wrapping case 0x15555556 values of 12 bytes come to 2^32 + 8, which is 8 in 32 bits
    // and would seem to fit in the 12 bytes present.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"under 4 bytes", {4, 0, 0}},
        {"id 0", with(0, 0)},
        {"id 54", with(0, 54)},
        {"no count", {4, 0, 0, 0, 1, 0}},
        {"count too large", with(4, 2)},
        {"count wraps in 32 bits", with(4, 0x15555556)},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
    };
    for (const Case& c : cases) {
        GetParameterArrayMessageData m;
        EXPECT_FALSE(m.Parse(c.bytes.data(), c.bytes.size())) << c.name;
    }
    Bytes extra = good;
    extra.push_back(0);
    GetParameterArrayMessageData m;
    EXPECT_FALSE(m.Parse(extra.data(), extra.size()));
    EXPECT_FALSE(m.Parse(nullptr, 12));
    // 53 is the highest id accepted, next to the refused 54.
    EXPECT_TRUE(m.Parse(with(0, 53).data(), good.size()));
}

}  // namespace
}  // namespace OrvexFX
