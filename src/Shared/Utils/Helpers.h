// Small stateless helpers shared by the configuration readers, the command
// handlers, recording and the engine call log: integer conversion, number
// and bool texts, CRC-32, whole-file reads, system properties, platform
// level, time stamps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Shared/Utils/Crc32.h"

namespace OrvexFX {

// Reads a decimal int the way "%d" of sscanf does: leading white space is
// skipped, an optional sign, then digits; trailing text is ignored. Returns
// false when no digit follows. Values beyond the int range saturate instead
// of overflowing.
bool ScanDecimalInt(const char* text, int32_t& value);

// "0x"/"0X" followed by hexadecimal digits only (at least one) reads as
// hexadecimal, anything else as decimal. True when at least one character
// was consumed. Hexadecimal texts are 32-bit patterns ("0xFFFFFFFF" is -1 on
// every target, larger values saturate at that pattern); decimal texts
// saturate at the int range.
bool StringToInt(const std::string& text, int32_t& value);

std::string IntToString(int32_t value);                  // "%d"
std::string UIntToString(uint32_t value);                // "%u"
std::string DoubleToString(double value, int decimals);  // fixed notation
const char* BoolToString(bool value);                    // "True" / "False"
const char* BoolToLowerString(bool value);               // "true" / "false"

// Compares the CRC-32 of the data with the expected value and logs the
// outcome at debug. A null pointer with a non-zero length never matches.
bool verifyChecksum(const uint8_t* data, size_t length, uint32_t expected);

enum class FileReadStatus { kOk, kOpenFailed, kNotRegular, kTooLarge, kReadFailed };
// Reads a whole file of at most maxBytes bytes into `out`. The file is opened
// without blocking and with close-on-exec, so a FIFO never stalls the caller;
// anything but a regular file (FIFO, device, directory) is refused, and so is
// a file that holds more than maxBytes, whatever size it had when opened.
// After kOpenFailed and kReadFailed, errno says why. `out` is only changed on
// success.
FileReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out);
FileReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::string& out);
// Which file a path named when it was read (device and inode).
struct FileIdentity {
    uint64_t m_nDevice = 0;
    uint64_t m_nInode = 0;
    bool operator==(const FileIdentity& o) const {
        return m_nDevice == o.m_nDevice && m_nInode == o.m_nInode;
    }
};
FileReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out,
                             FileIdentity& identity);
FileReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::string& out,
                             FileIdentity& identity);
// Bytes read without being set first (a vector or string zero-fills what it
// is resized to, which a file read overwrites anyway).
struct FileBytes {
    std::unique_ptr<uint8_t[]> m_pData;
    size_t m_nSize = 0;
};
FileReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, FileBytes& out,
                             FileIdentity& identity);
// The same checks without reading.
FileReadStatus CheckWholeFile(const std::string& path, size_t maxBytes);
FileReadStatus CheckWholeFile(const std::string& path, size_t maxBytes, FileIdentity& identity);

// The value of a system property; "" when it is not set.
std::string GetSystemProperty(const char* name);
// "ro.build.version.sdk" as a decimal number, 0 when empty or not a number.
int32_t GetPlatformLevel();
// The primary output handle used when the configuration names none.
int32_t GetDefaultPrimaryIoHandle(int32_t platformLevel);

// Local time as "_%Y%m%d%H%M%S_", for recording file names.
std::string GetFileNameTimeStamp();
// Local time as the logger writes it ("MM-DD hh:mm:ss:mmm").
std::string GetLogTimeStamp();

}  // namespace OrvexFX
