/*
 * Writes typed fields one after another into a growing byte vector and reads them back by expected
 * tag. The writer's methods all put a header through PutHeader before the payload; the reader's go
 * through GetHeader, directly or by way of GetFixed. Fields carry no names, so a reader must ask
 * for them in the order they were written.
 */
#include "Shared/ZACommands/CZATaggedStream.h"

#include <cstring>

namespace OrvexFX {

void CZATaggedWriter::PutHeader(ZATag tag, size_t length) {
    AppendLE(m_vBytes, static_cast<uint8_t>(tag));
    AppendLE(m_vBytes, static_cast<uint32_t>(length));
}

void CZATaggedWriter::PutUInt32(uint32_t value) {
    PutHeader(ZA_TAG_UINT32, sizeof(value));
    AppendLE(m_vBytes, value);
}

void CZATaggedWriter::PutDouble(double value) {
    PutHeader(ZA_TAG_DOUBLE, sizeof(value));
    AppendLE(m_vBytes, value);
}

void CZATaggedWriter::PutBool(bool value) {
    PutHeader(ZA_TAG_BOOL, 1);
    AppendLE(m_vBytes, static_cast<uint8_t>(value ? 1 : 0));
}

void CZATaggedWriter::PutString(const std::string& value) {
    // "abc" becomes 8 bytes: tag 9, length 3, then the text with no terminator.
    PutHeader(ZA_TAG_STRING, value.size());
    AppendRaw(m_vBytes, value.data(), value.size());
}

void CZATaggedWriter::PutStringList(const std::vector<std::string>& values) {
    // The length word holds the number of strings, not of bytes: {"a", "bc"} is a 5-byte header
    // with 2, then fields of 6 and 7 bytes.
    PutHeader(ZA_TAG_STRING_LIST, values.size());
    for (const std::string& s : values)
        PutString(s);
}

void CZATaggedWriter::PutBytes(const std::vector<uint8_t>& value) {
    PutHeader(ZA_TAG_BYTES, value.size());
    AppendRaw(m_vBytes, value.data(), value.size());
}

bool CZATaggedReader::GetHeader(ZATag tag, uint32_t& length) {
    const size_t start = m_cursor.Pos();
    uint8_t t = 0;
    if (!m_cursor.Read(t) || t != tag || !m_cursor.Read(length)) {
        m_cursor.Seek(start);
        return false;
    }
    return true;
}

bool CZATaggedReader::GetFixed(ZATag tag, size_t n, void* out) {
    const size_t start = m_cursor.Pos();
    uint32_t length = 0;
    if (!GetHeader(tag, length) || length != n || !m_cursor.Has(n)) {
        // GetHeader rewinds only for its own failures; a wrong length or a short payload is found
        // after the header was consumed.
        m_cursor.Seek(start);
        return false;
    }
    std::memcpy(out, m_cursor.Here(), n);
    m_cursor.Skip(n);
    return true;
}

bool CZATaggedReader::GetUInt32(uint32_t& value) {
    return GetFixed(ZA_TAG_UINT32, sizeof(value), &value);
}

bool CZATaggedReader::GetDouble(double& value) {
    return GetFixed(ZA_TAG_DOUBLE, sizeof(value), &value);
}

bool CZATaggedReader::GetBool(bool& value) {
    // Read through a byte, so value stays as it was on failure, and a stored byte other than 1,
    // such as 2, still becomes a valid true.
    uint8_t b = 0;
    if (!GetFixed(ZA_TAG_BOOL, 1, &b))
        return false;
    value = b != 0;
    return true;
}

bool CZATaggedReader::GetString(std::string& value) {
    const size_t start = m_cursor.Pos();
    uint32_t length = 0;
    if (!GetHeader(ZA_TAG_STRING, length) || !m_cursor.ReadString(length, value)) {
        m_cursor.Seek(start);
        return false;
    }
    return true;
}

bool CZATaggedReader::GetStringList(std::vector<std::string>& values) {
    const size_t start = m_cursor.Pos();
    uint32_t count = 0;
    if (!GetHeader(ZA_TAG_STRING_LIST, count)) {
        m_cursor.Seek(start);
        return false;
    }
    // Each string needs at least a 5-byte header: a count beyond that is a
    // lie, refused before anything is allocated for it.
    if (count > m_cursor.Remaining() / 5) {
        m_cursor.Seek(start);
        return false;
    }
    // Strings gather in a local list, so values changes only when every entry was read.
    std::vector<std::string> out;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string s;
        if (!GetString(s)) {
            // A failure at the third string also gives back the two already taken, and the list
            // header before them.
            m_cursor.Seek(start);
            return false;
        }
        out.push_back(std::move(s));
    }
    values = std::move(out);
    return true;
}

bool CZATaggedReader::GetBytes(std::vector<uint8_t>& value) {
    const size_t start = m_cursor.Pos();
    uint32_t length = 0;
    if (!GetHeader(ZA_TAG_BYTES, length) || !m_cursor.ReadBytes(length, value)) {
        m_cursor.Seek(start);
        return false;
    }
    return true;
}

}  // namespace OrvexFX
