// The tagged stream of the command records: every field is one tag byte, a
// uint32 length, then that many bytes. Fixed-size fields must carry their
// exact length; a list of strings carries its string count in the length
// word and then one string field per entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

enum ZATag : uint8_t {
    ZA_TAG_UINT32 = 3,
    ZA_TAG_DOUBLE = 5,
    ZA_TAG_BOOL = 7,
    ZA_TAG_STRING = 9,
    ZA_TAG_STRING_LIST = 10,
    ZA_TAG_BYTES = 11,
};

class CZATaggedWriter {
  public:
    void PutUInt32(uint32_t value);
    void PutDouble(double value);
    void PutBool(bool value);
    void PutString(const std::string& value);
    void PutStringList(const std::vector<std::string>& values);
    void PutBytes(const std::vector<uint8_t>& value);
    const std::vector<uint8_t>& Bytes() const { return m_vBytes; }

  private:
    void PutHeader(ZATag tag, size_t length);
    std::vector<uint8_t> m_vBytes;
};

// Reads fields in order; a failed read leaves the position where it was.
class CZATaggedReader {
  public:
    CZATaggedReader(const uint8_t* pData, uint32_t nSize) : m_cursor(pData, nSize) {}
    bool GetUInt32(uint32_t& value);
    bool GetDouble(double& value);
    bool GetBool(bool& value);
    bool GetString(std::string& value);
    bool GetStringList(std::vector<std::string>& values);
    bool GetBytes(std::vector<uint8_t>& value);
    // Every byte was consumed.
    bool AtEnd() const { return m_cursor.Remaining() == 0; }

  private:
    // The header of a field with this tag; false (position kept) when the
    // tag differs or the header does not fit.
    bool GetHeader(ZATag tag, uint32_t& length);
    // A fixed-size field of exactly n bytes.
    bool GetFixed(ZATag tag, size_t n, void* out);
    ByteCursor m_cursor;
};

}  // namespace OrvexFX
