// The 4-byte value of a meter request or reply: the bits of a 32-bit float
// or of a 32-bit integer.
#pragma once

#include <cstdint>
#include <cstring>

namespace OrvexFX {

class CMeterValue {
  public:
    static constexpr uint32_t kSize = 4;

    // Accepts exactly 4 bytes; anything else is refused with a trace.
    bool SetData(const void* pData, uint32_t nLen);
    const uint8_t* Data() const { return m_bytes; }

    float AsFloat() const {
        float v;
        memcpy(&v, m_bytes, sizeof(v));
        return v;
    }
    int32_t AsInt() const {
        int32_t v;
        memcpy(&v, m_bytes, sizeof(v));
        return v;
    }
    void SetFloat(float v) { memcpy(m_bytes, &v, sizeof(v)); }
    void SetInt(int32_t v) { memcpy(m_bytes, &v, sizeof(v)); }

  private:
    uint8_t m_bytes[kSize] = {0, 0, 0, 0};
};

}  // namespace OrvexFX
