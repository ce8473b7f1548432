#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Shared/Utils/Crc32.h"

#if defined(ZELM_TEST_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace OrvexFX {
namespace {

// The reference every path must equal: zlib where the build has it, else
// the plain byte table walk (itself checked against zlib on the host).
uint32_t Reference(uint32_t crc, const uint8_t* data, size_t n) {
#if defined(ZELM_TEST_HAVE_ZLIB)
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(n)));
#else
    return Crc32UpdateBytewise(crc, data, n);
#endif
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

// Every path, at every start alignment and every length across the paths'
// block sizes (8, 16, 64 bytes) and their tails.
TEST(Crc32, EveryPathEqualsTheReferenceAtEveryLengthAndAlignment) {
    const std::vector<uint8_t> bytes = RandomBytes(1024 + 16, 1);
    SCOPED_TRACE(Crc32PathName());
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t n = 0; n <= 1024; ++n) {
            const uint8_t* p = bytes.data() + offset;
            const uint32_t expected = Reference(0, p, n);
            ASSERT_EQ(Crc32(p, n), expected) << offset << " " << n;
            ASSERT_EQ(Crc32UpdateSliced(0, p, n), expected) << offset << " " << n;
            ASSERT_EQ(Crc32UpdateBytewise(0, p, n), expected) << offset << " " << n;
            uint32_t hardware = 0;
            if (Crc32UpdateHardware(hardware, p, n)) {
                ASSERT_EQ(hardware, expected) << offset << " " << n;
            }
        }
    }
}

// A CRC continued over two pieces equals the CRC of the whole, wherever the
// pieces meet; and large random buffers agree.
TEST(Crc32, PiecesContinueAtEveryBoundaryAndLargeBuffersAgree) {
    const std::vector<uint8_t> bytes = RandomBytes(300, 2);
    const uint32_t whole = Reference(0, bytes.data(), bytes.size());
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        const uint32_t first = Crc32(bytes.data(), cut);
        ASSERT_EQ(Crc32Update(first, bytes.data() + cut, bytes.size() - cut), whole) << cut;
        ASSERT_EQ(first, Reference(0, bytes.data(), cut)) << cut;
    }
    for (uint32_t seed = 3; seed < 8; ++seed) {
        const std::vector<uint8_t> big = RandomBytes((1u << 20) + seed * 7, seed);
        EXPECT_EQ(Crc32(big.data(), big.size()), Reference(0, big.data(), big.size())) << seed;
    }
}

TEST(Crc32, KnownValuesAndEmptyData) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32(check, sizeof check), 0xCBF43926u);
    EXPECT_EQ(Crc32(nullptr, 5), 0u);
    EXPECT_EQ(Crc32(check, 0), 0u);
    EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 3), 0x12345678u);
    const std::vector<uint8_t> zeros(4096, 0);
    EXPECT_EQ(Crc32(zeros.data(), zeros.size()), Reference(0, zeros.data(), zeros.size()));
}

}  // namespace
}  // namespace OrvexFX
