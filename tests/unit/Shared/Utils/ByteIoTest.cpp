/*
 * Checks that a read cursor and a writer over fixed byte buffers refuse an access past the end as
 * a whole: the call returns false and leaves position, target and buffer as they were. Each test
 * takes one object through ordered steps, so later expectations depend on the calls before them.
 */
#include <gtest/gtest.h>

#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {
namespace {

TEST(ByteIo, ReadsStopAtTheEndWithoutMoving) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x02, 'a', 'b'};
    ByteCursor in(bytes, sizeof(bytes));
    uint16_t a = 0;
    ASSERT_TRUE(in.Read(a));
    EXPECT_EQ(0x0201, a);  // little-endian, unaligned reads are fine
    uint64_t tooLong = 7;
    EXPECT_FALSE(in.Read(tooLong));
    EXPECT_EQ(7u, tooLong);
    EXPECT_EQ(2u, in.Pos());
    uint16_t b = 0;
    ASSERT_TRUE(in.Read(b));
    EXPECT_EQ(0x0403, b);
    // A pstring whose length runs past the end leaves the position on its length byte.
    std::string s;
    EXPECT_FALSE(in.ReadPString(s));
    EXPECT_EQ(4u, in.Pos());
    ASSERT_TRUE(in.Skip(1));
    ASSERT_TRUE(in.ReadPString(s));
    EXPECT_EQ("ab", s);
    EXPECT_FALSE(in.Skip(1));
    EXPECT_FALSE(in.Seek(sizeof(bytes) + 1));
    // A null buffer counts as empty, whatever length is claimed.
    EXPECT_EQ(0u, ByteCursor(static_cast<const uint8_t*>(nullptr), 16).Size());
}

TEST(ByteIo, WritesStopAtTheEndWithoutWriting) {
    uint8_t reply[6] = {0xee, 0xee, 0xee, 0xee, 0xee, 0xee};
    ByteWriter out(reply, sizeof(reply));
    ASSERT_TRUE(out.Write(uint32_t{0x04030201}));
    // Four of six bytes are used, so this write fails, while the single byte after it still fits.
    EXPECT_FALSE(out.Write(uint32_t{0x0a0b0c0d}));
    ASSERT_TRUE(out.Write(uint8_t{9}));
    const uint8_t expected[6] = {1, 2, 3, 4, 9, 0xee};
    EXPECT_EQ(0, std::memcmp(expected, reply, sizeof(reply)));
    EXPECT_EQ(1u, out.Remaining());
    EXPECT_FALSE(ByteWriter(static_cast<uint8_t*>(nullptr), 4).Write(uint8_t{1}));
}

}  // namespace
}  // namespace OrvexFX
