#include "Shared/Utils/Helpers.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "Log/OrvexLog.h"
#include "Log/OrvexLogImpl.h"
#include "zplatform/Properties.h"

namespace OrvexFX {

namespace {

// Each entry is the CRC step for one byte value, worked low bit first with the reflected CRC-32
// polynomial. For 128, seven shifts leave 1 and the eighth step gives 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

bool IsHexDigit(char c) {
    // strchr also matches the terminating NUL, so without the first test a NUL inside the text
    // would pass as a digit.
    return c != '\0' && strchr("0123456789abcdefABCDEF", c) != nullptr;
}

}  // namespace

bool ScanDecimalInt(const char* text, int32_t& value) {
    if (text == nullptr)
        return false;
    char* end = nullptr;
    // strtoll skips leading white space, stops at the first non-digit and saturates when out of
    // range. The limits below then narrow the result: "3000000000" gives 2147483647. Text without
    // a number leaves end at the start and value unchanged.
    long long n = strtoll(text, &end, 10);
    if (end == text)
        return false;
    if (n > INT32_MAX)
        n = INT32_MAX;
    if (n < INT32_MIN)
        n = INT32_MIN;
    value = static_cast<int32_t>(n);
    return true;
}

// Text is hex only if at least one character follows 0x and all of them are hex digits. Otherwise
// the decimal scan stops at the x, so "0x1G" gives 0 and still returns true.
bool StringToInt(const std::string& text, int32_t& value) {
    const char* s = text.c_str();
    bool hex = text.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    for (size_t i = 2; hex && i < text.size(); ++i)
        hex = IsHexDigit(s[i]);
    if (!hex)
        return ScanDecimalInt(s, value);
    unsigned long long n = strtoull(s + 2, nullptr, 16);
    if (n > UINT32_MAX)
        n = UINT32_MAX;
    // Hex stands for a 32-bit pattern, so "0xFFFFFFFF" gives -1. Larger numbers are cut to that
    // same pattern first.
    value = static_cast<int32_t>(static_cast<uint32_t>(n));
    return true;
}

std::string IntToString(int32_t value) {
    char buf[16];
    snprintf(buf, sizeof(buf), "%d", value);
    return buf;
}

std::string UIntToString(uint32_t value) {
    char buf[16];
    snprintf(buf, sizeof(buf), "%u", value);
    return buf;
}

std::string DoubleToString(double value, int decimals) {
    if (decimals < 0)
        decimals = 0;
    // The first call only measures. For 1.5 with two decimals n is 4; the buffer takes 5 bytes for
    // the NUL and is then cut back to "1.50".
    int n = snprintf(nullptr, 0, "%.*f", decimals, value);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    snprintf(&out[0], out.size(), "%.*f", decimals, value);
    out.resize(static_cast<size_t>(n));
    return out;
}

const char* BoolToString(bool value) {
    return value ? "True" : "False";
}

const char* BoolToLowerString(bool value) {
    return value ? "true" : "false";
}

// The low byte of the running value, mixed with the next data byte, picks the table entry. The
// ASCII text "123456789" gives 0xCBF43926. Empty input gives 0, just as the full calculation
// would.
uint32_t Crc32(const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0)
        return 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = kCrcTable[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool verifyChecksum(const uint8_t* data, size_t length, uint32_t expected) {
    // Crc32 returns 0 for a null pointer, so without the first test null data with a length would
    // match an expected 0.
    bool match = (data != nullptr || length == 0) && Crc32(data, length) == expected;
    if (match) {
        ZLOGD("verifyChecksum() Match!!");
    } else {
        ZLOGD("verifyChecksum() No Match!! Checksum =%d but expect to %d",
              static_cast<int>(Crc32(data, length)), static_cast<int>(expected));
    }
    return match;
}

namespace {

// Opens without blocking and checks what the file is; on kOk, fd is open
// and st describes it.
FileReadStatus OpenRegularFile(const std::string& path, size_t maxBytes, int& fd, struct stat& st) {
    // The file type is known only after opening, so the flags must suit whatever the path names:
    // no waiting on a FIFO, no terminal taken as the controlling one, and no descriptor inherited
    // across exec.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return FileReadStatus::kOpenFailed;
    FileReadStatus status = FileReadStatus::kOk;
    if (fstat(fd, &st) != 0)
        status = FileReadStatus::kReadFailed;
    else if (!S_ISREG(st.st_mode))
        status = FileReadStatus::kNotRegular;
    else if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes)
        status = FileReadStatus::kTooLarge;
    if (status != FileReadStatus::kOk) {
        // close may change errno, so the value from the failed check is kept for the caller.
        const int err = errno;
        close(fd);
        fd = -1;
        errno = err;
    }
    return status;
}

// Content gathers in a local buffer and is swapped into out only on kOk, so a failed read leaves
// out as it was. The identity, by contrast, is already set once the file has been opened and
// accepted.
template <typename Buffer>
FileReadStatus ReadWholeFileInto(const std::string& path, size_t maxBytes, Buffer& out,
                                 FileIdentity* identity = nullptr) {
    int fd = -1;
    struct stat st;
    FileReadStatus status = OpenRegularFile(path, maxBytes, fd, st);
    if (status != FileReadStatus::kOk)
        return status;
    if (identity != nullptr)
        *identity =
            FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    Buffer content;
    content.reserve(static_cast<size_t>(st.st_size));
    // Read to the end rather than trusting the size: the file may change
    // while it is read.
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            status = FileReadStatus::kReadFailed;
            break;
        }
        if (n == 0)
            break;
        // content never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 10000,
        // two full reads leave 1808, and a third block of 4096 ends in kTooLarge.
        if (static_cast<size_t>(n) > maxBytes - content.size()) {
            status = FileReadStatus::kTooLarge;
            break;
        }
        content.insert(content.end(), buf, buf + n);
    }
    const int err = errno;
    close(fd);
    errno = err;
    if (status == FileReadStatus::kOk)
        out.swap(content);
    return status;
}

}  // namespace

FileReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
    return ReadWholeFileInto(path, maxBytes, out);
}

FileReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out,
                             FileIdentity& identity) {
    return ReadWholeFileInto(path, maxBytes, out, &identity);
}

FileReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::string& out) {
    return ReadWholeFileInto(path, maxBytes, out);
}

FileReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::string& out,
                             FileIdentity& identity) {
    return ReadWholeFileInto(path, maxBytes, out, &identity);
}

FileReadStatus CheckWholeFile(const std::string& path, size_t maxBytes) {
    FileIdentity identity;
    return CheckWholeFile(path, maxBytes, identity);
}

FileReadStatus CheckWholeFile(const std::string& path, size_t maxBytes, FileIdentity& identity) {
    int fd = -1;
    struct stat st;
    const FileReadStatus status = OpenRegularFile(path, maxBytes, fd, st);
    // OpenRegularFile leaves fd at -1 on failure. The data in st stays valid after the close, so
    // the identity can be taken from it below.
    if (fd >= 0)
        close(fd);
    if (status == FileReadStatus::kOk)
        identity = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return status;
}

std::string GetSystemProperty(const char* name) {
    return zplatform::GetProperty(name);
}

// Returns 0 when the property is missing or holds no number; GetDefaultPrimaryIoHandle treats that
// as a level below 24 and gives 2.
int32_t GetPlatformLevel() {
    int32_t level = 0;
    if (!ScanDecimalInt(GetSystemProperty("ro.build.version.sdk").c_str(), level))
        return 0;
    return level;
}

int32_t GetDefaultPrimaryIoHandle(int32_t platformLevel) {
    return platformLevel < 24 ? 2 : 13;
}

// Local time to the second between underscores, so two calls within one second return the same
// text.
std::string GetFileNameTimeStamp() {
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    char buf[64];
    size_t n = strftime(buf, sizeof(buf), "_%Y%m%d%H%M%S_", &tmv);
    return std::string(buf, n);
}

std::string GetLogTimeStamp() {
    return OrvexLogImpl::Timestamp();
}

}  // namespace OrvexFX
