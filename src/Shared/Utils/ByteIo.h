// Little-endian byte reading and writing for every wire and file format of
// the library (preset files and chunks, meter requests, command payloads,
// tuning frames).
//
// ByteCursor reads from a buffer it does not own: a read never passes the
// end and never moves the position when it fails. ByteWriter writes into a
// buffer of fixed size (a command reply) the same way. AppendLE/PatchLE/
// AppendRaw grow a vector. Values are copied with memcpy, so unaligned data
// is fine on every target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wire formats are little-endian");

namespace OrvexFX {

class ByteCursor {
  public:
    ByteCursor(const uint8_t* data, size_t size) : m_pData(data), m_nSize(data ? size : 0) {}
    ByteCursor(const void* data, size_t size)
        : ByteCursor(static_cast<const uint8_t*>(data), size) {}

    size_t Pos() const { return m_nPos; }
    size_t Size() const { return m_nSize; }
    size_t Remaining() const { return m_nSize - m_nPos; }
    bool Has(size_t n) const { return n <= Remaining(); }
    const uint8_t* Here() const { return m_pData + m_nPos; }

    bool Skip(size_t n) {
        if (!Has(n))
            return false;
        m_nPos += n;
        return true;
    }
    bool Seek(size_t pos) {
        if (pos > m_nSize)
            return false;
        m_nPos = pos;
        return true;
    }
    template <typename T>
    bool Read(T& out) {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        if (!Has(sizeof(T)))
            return false;
        T v;
        std::memcpy(&v, m_pData + m_nPos, sizeof(T));
        out = v;  // little-endian host (all targets of this library)
        m_nPos += sizeof(T);
        return true;
    }
    bool ReadBytes(size_t n, std::vector<uint8_t>& out) {
        if (!Has(n))
            return false;
        out.assign(m_pData + m_nPos, m_pData + m_nPos + n);
        m_nPos += n;
        return true;
    }
    bool ReadBytes(void* out, size_t n) {
        if (!Has(n))
            return false;
        if (n != 0)
            std::memcpy(out, m_pData + m_nPos, n);
        m_nPos += n;
        return true;
    }
    bool ReadString(size_t n, std::string& out) {
        if (!Has(n))
            return false;
        out.assign(reinterpret_cast<const char*>(m_pData + m_nPos), n);
        m_nPos += n;
        return true;
    }
    // One length byte, then that many bytes.
    bool ReadPString(std::string& out) {
        const size_t start = m_nPos;
        uint8_t n = 0;
        if (!Read(n) || !ReadString(n, out)) {
            m_nPos = start;
            return false;
        }
        return true;
    }

  private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

class ByteWriter {
  public:
    ByteWriter(uint8_t* data, size_t size) : m_pData(data), m_nSize(data ? size : 0) {}
    ByteWriter(void* data, size_t size) : ByteWriter(static_cast<uint8_t*>(data), size) {}

    size_t Pos() const { return m_nPos; }
    size_t Remaining() const { return m_nSize - m_nPos; }
    bool Has(size_t n) const { return n <= Remaining(); }

    template <typename T>
    bool Write(T v) {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        return WriteBytes(&v, sizeof(T));
    }
    bool WriteBytes(const void* data, size_t n) {
        if (!Has(n))
            return false;
        if (n != 0)
            std::memcpy(m_pData + m_nPos, data, n);
        m_nPos += n;
        return true;
    }

  private:
    uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

template <typename Buf, typename T>
inline void AppendLE(Buf& buf, T v) {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    const size_t at = buf.size();
    buf.resize(at + sizeof(T));
    std::memcpy(&buf[at], &v, sizeof(T));
}

template <typename Buf, typename T>
inline void PatchLE(Buf& buf, size_t at, T v) {
    std::memcpy(&buf[at], &v, sizeof(T));
}

template <typename Buf>
inline void AppendRaw(Buf& buf, const void* data, size_t n) {
    if (n == 0)
        return;
    const size_t at = buf.size();
    buf.resize(at + n);
    std::memcpy(&buf[at], data, n);
}

}  // namespace OrvexFX
