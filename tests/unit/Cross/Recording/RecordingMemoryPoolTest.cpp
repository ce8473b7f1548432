// The recording pool and writer: blocks come out in the order they went in,
// across many wrap-arounds, and a full pool refuses without damage.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Cross/Recording/RecordingMemoryPool.h"

namespace OrvexFX {
namespace {

std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    for (uint32_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>(seed * 31 + i);
    return v;
}

TEST(RecordingMemoryPool, BlocksComeOutInOrderAcrossWrapArounds) {
    // Blocks up to half the capacity always fit into an empty pool.
    RecordingMemoryPool pool(256);
    uint32_t taken = 0, released = 0;
    // Sizes that do and do not divide the capacity, including empty blocks.
    const uint32_t sizes[] = {0, 1, 7, 13, 30, 41, 3, 60};
    for (int round = 0; round < 400; ++round) {
        uint32_t size = sizes[round % 8];
        std::vector<uint8_t> in = Pattern(size, taken);
        while (!pool.Take(in.data(), size)) {
            const uint8_t* data;
            uint32_t got;
            ASSERT_TRUE(pool.Front(&data, &got)) << "a refused take with an empty pool";
            std::vector<uint8_t> expected = Pattern(got, released);
            ASSERT_EQ(std::vector<uint8_t>(data, data + got), expected) << "block " << released;
            pool.Release();
            ++released;
        }
        ++taken;
    }
    const uint8_t* data;
    uint32_t got;
    while (pool.Front(&data, &got)) {
        ASSERT_EQ(std::vector<uint8_t>(data, data + got), Pattern(got, released));
        pool.Release();
        ++released;
    }
    EXPECT_EQ(released, taken);
    EXPECT_EQ(pool.GetFreeBytes(), pool.GetCapacity());
}

TEST(RecordingMemoryPool, RefusesWhatDoesNotFit) {
    RecordingMemoryPool pool(128);
    std::vector<uint8_t> block(28, 0xAB);
    EXPECT_FALSE(pool.Take(block.data(), 128));  // never larger than the pool
    EXPECT_TRUE(pool.Take(block.data(), 28));    // 64 bytes with the header slot
    EXPECT_TRUE(pool.Take(block.data(), 28));
    EXPECT_EQ(pool.GetFreeBytes(), 0u);
    EXPECT_FALSE(pool.Take(block.data(), 0));
    pool.Release();
    EXPECT_EQ(pool.GetFreeBytes(), 64u);
    EXPECT_TRUE(pool.Take(block.data(), 28));
    const uint8_t* data;
    uint32_t size;
    ASSERT_TRUE(pool.Front(&data, &size));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 32, 0u) << "payloads are aligned";
}

}  // namespace
}  // namespace OrvexFX
