/*
 * Checks small free functions: conversion between text and numbers, CRC-32 with its comparison,
 * platform level lookup, and reading a whole file under a size cap. The conversion and file tests
 * run tables whose output variable is preset, so a failed call that still wrote to it would show.
 * File inputs are built in a temporary directory or taken from /dev and /proc, so the host must
 * provide those. The platform test needs its property unset at the start, because it checks that
 * state before setting a value.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "Shared/Utils/Helpers.h"
#include "support/TempDir.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

TEST(Helpers, StringToInt) {
    // Hexadecimal and decimal overflow differ: hexadecimal keeps the low 32 bits, so 0x1FFFFFFFF
    // becomes 0xFFFFFFFF, which is -1, while decimal clamps to INT32_MIN. Rows that fail expect 7,
    // the value n holds before the call.
    struct Case {
        const char* text;
        bool ok;
        int32_t expected;
    } cases[] = {
        {"0x1F", true, 31},       {"0X1f", true, 31},
        {"0xFFFFFFFF", true, -1}, {"0x1FFFFFFFF", true, -1},
        {"0x1G", true, 0},  // not all hexadecimal: decimal, stops at 'x'
        {"0x", true, 0},          {" -17 ", true, -17},
        {"12ab", true, 12},       {"-99999999999", true, INT32_MIN},
        {"", false, 7},           {"  ", false, 7},
        {"x1", false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t n = 7;
        EXPECT_EQ(StringToInt(c.text, n), c.ok);
        EXPECT_EQ(n, c.expected);
    }
}

TEST(Helpers, Crc32) {
    const char* check = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(check);
    EXPECT_EQ(Crc32(bytes, strlen(check)), 0xCBF43926u);
    const char* fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(fox), strlen(fox)), 0x414FA339u);
    // One zero byte must not give 0: CRC-32 starts from a register of all ones, so leading zeros
    // count.
    const uint8_t zero = 0;
    EXPECT_EQ(Crc32(&zero, 1), 0xD202EF8Du);

    EXPECT_TRUE(verifyChecksum(bytes, strlen(check), 0xCBF43926u));
    EXPECT_FALSE(verifyChecksum(bytes, strlen(check), 0xCBF43927u));
    // No data matches checksum 0, with or without a pointer. A null pointer with a length is
    // refused even for 0, the value Crc32 returns for null data.
    EXPECT_TRUE(verifyChecksum(nullptr, 0, 0));
    EXPECT_TRUE(verifyChecksum(bytes, 0, 0));
    EXPECT_FALSE(verifyChecksum(nullptr, 4, 0));
}

TEST(Helpers, PlatformLevelAndDefaultIoHandle) {
    EXPECT_EQ(GetPlatformLevel(), 0);
    EXPECT_EQ(GetSystemProperty("ro.build.version.sdk"), "");
    zplatform::SetProperty("ro.build.version.sdk", "33");
    EXPECT_EQ(GetPlatformLevel(), 33);
    // Text that is not a number gives 0, the same level as an unset property.
    zplatform::SetProperty("ro.build.version.sdk", "REL");
    EXPECT_EQ(GetPlatformLevel(), 0);
    // 23 and 24 are the two sides of the level at which the handle changes.
    EXPECT_EQ(GetDefaultPrimaryIoHandle(23), 2);
    EXPECT_EQ(GetDefaultPrimaryIoHandle(24), 13);
}

TEST(Helpers, Texts) {
    EXPECT_EQ(IntToString(-5), "-5");
    EXPECT_EQ(UIntToString(4294967295u), "4294967295");
    EXPECT_EQ(DoubleToString(1.23456, 2), "1.23");
    // The tie rounds to even, to zero, and the sign stays.
    EXPECT_EQ(DoubleToString(-0.5, 0), "-0");
    // 301 digits, the point and one decimal make 303 characters, so the result must not be cut to
    // a small fixed buffer.
    EXPECT_EQ(DoubleToString(1e300, 1).size(), 303u);
    EXPECT_STREQ(BoolToString(true), "True");
    EXPECT_STREQ(BoolToString(false), "False");
    // The middle depends on the clock, so only the length and both ends are checked.
    const std::string stamp = GetFileNameTimeStamp();
    ASSERT_EQ(stamp.size(), 16u);
    EXPECT_EQ(stamp.front(), '_');
    EXPECT_EQ(stamp.back(), '_');
}

TEST(Helpers, ReadWholeFileTakesRegularFilesOnly) {
    zelmtest::TempDir dir("zelm_read");
    ASSERT_TRUE(dir.Ok());
    // The explicit length keeps the NUL and the byte after it; without it the file would hold only
    // "ab".
    ASSERT_TRUE(dir.Write("a.bin", std::string("ab\0c", 4)));
    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600),
              0);  // no writer: a blocking open never returns
    // The cap is inclusive: the 4-byte file passes with 4 and is refused with 3.
    struct Case {
        std::string path;
        size_t max;
        FileReadStatus status;
    } cases[] = {
        {dir.Path("a.bin"), 4, FileReadStatus::kOk},
        {dir.Path("a.bin"), 3, FileReadStatus::kTooLarge},
        {dir.Path("missing"), 4, FileReadStatus::kOpenFailed},
        {dir.Path("fifo"), 4, FileReadStatus::kNotRegular},
        {dir.Path(""), 4, FileReadStatus::kNotRegular},
        {"/dev/zero", 4, FileReadStatus::kNotRegular},
    };
    for (const auto& c : cases) {
        // The preset byte also shows that a successful read replaces the content instead of
        // appending to it.
        std::vector<uint8_t> bytes{9};
        EXPECT_EQ(c.status, ReadWholeFile(c.path, c.max, bytes)) << c.path;
        const std::vector<uint8_t> expected = c.status == FileReadStatus::kOk
                                                  ? std::vector<uint8_t>{'a', 'b', 0, 'c'}
                                                  : std::vector<uint8_t>{9};  // untouched
        EXPECT_EQ(expected, bytes) << c.path;
    }
    std::string text;
    EXPECT_EQ(FileReadStatus::kOk, ReadWholeFile(dir.Path("a.bin"), 4, text));
    EXPECT_EQ(std::string("ab\0c", 4), text);
}

// Read straight into the buffer: files across the read sizes come back
// byte for byte; a file whose size fstat does not tell (a /proc file shows
// 0) is read to its end through the probe, and still refused past the cap.
TEST(Helpers, ReadWholeFileReadsEveryByteWhateverTheSizeShown) {
    zelmtest::TempDir dir("zelm_read");
    ASSERT_TRUE(dir.Ok());
    for (size_t n : {size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{3 << 20} + 5}) {
        std::string content(n, '\0');
        // i * 31 repeats every 256 bytes, so i >> 12 shifts the pattern in each 4096-byte block:
        // byte 0 is 0, byte 4096 is 1. A block read twice in a row would show.
        for (size_t i = 0; i < n; ++i)
            content[i] = static_cast<char>(i * 31 + (i >> 12));
        ASSERT_TRUE(dir.Write("f.bin", content));
        std::vector<uint8_t> bytes;
        ASSERT_EQ(FileReadStatus::kOk, ReadWholeFile(dir.Path("f.bin"), n, bytes)) << n;
        EXPECT_TRUE(bytes == std::vector<uint8_t>(content.begin(), content.end())) << n;
        std::string text;
        ASSERT_EQ(FileReadStatus::kOk, ReadWholeFile(dir.Path("f.bin"), n, text)) << n;
        EXPECT_TRUE(text == content) << n;
        FileBytes raw;
        FileIdentity identity;
        ASSERT_EQ(FileReadStatus::kOk, ReadWholeFile(dir.Path("f.bin"), n, raw, identity)) << n;
        // Must stop the test on a mismatch, since the memcmp below reads n bytes from the buffer.
        ASSERT_EQ(raw.m_nSize, n);
        EXPECT_EQ(std::memcmp(raw.m_pData.get(), content.data(), n), 0) << n;
    }
    FileBytes raw;
    FileIdentity identity;
    ASSERT_EQ(FileReadStatus::kOk, ReadWholeFile("/proc/self/status", 1 << 20, raw, identity));
    EXPECT_NE(
        std::string(reinterpret_cast<const char*>(raw.m_pData.get()), raw.m_nSize).find("Name:"),
        std::string::npos);
    std::string status;
    ASSERT_EQ(FileReadStatus::kOk, ReadWholeFile("/proc/self/status", 1 << 20, status));
    EXPECT_NE(status.find("Name:"), std::string::npos);
    // The size shown cannot trigger this refusal, so it comes after reading has begun; even then
    // the caller's string must keep its content.
    std::string unchanged = "x";
    EXPECT_EQ(FileReadStatus::kTooLarge, ReadWholeFile("/proc/self/status", 16, unchanged));
    EXPECT_EQ(unchanged, "x");
}

}  // namespace
}  // namespace OrvexFX
