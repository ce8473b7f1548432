/*
 * Decodes one packed request in two steps: the 12-byte header first, then the value if the
 * operation read from it calls for one. The caller advances by nConsumed, which is set only on
 * success.
 */
#include "Meters/CMeterInfo.h"

#include "AlgSysTrace.h"

namespace OrvexFX {
namespace {
uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

bool CMeterInfo::Deserialize(const uint8_t* pBuffer, uint32_t nLen, uint32_t& nConsumed) {
    if (pBuffer == nullptr || nLen < kHeaderSize) {
        ALGSYS_DoTrace(__FILE__, __LINE__, 3, "CMeterInfo",
                       "CMeterInfo::Deserialize Not enough data for meters");
        return false;
    }
    m_nMeterId = ReadLE32(pBuffer);
    m_nMeterType = ReadLE32(pBuffer + 4);
    m_nOperation = ReadLE32(pBuffer + 8);
    // An unknown operation also ends here, as a 12-byte record; UpdateMeters is what refuses it
    // later.
    if (!CarriesValue(m_nOperation)) {
        nConsumed = kHeaderSize;
        return true;
    }
    // A Set with 12 to 15 bytes fails here, with the three header fields already overwritten.
    if (nLen < kRecordSizeWithValue) {
        ALGSYS_DoTrace(__FILE__, __LINE__, 3, "CMeterInfo",
                       "CMeterInfo::Deserialize Not enough data for meters at for meter with reset "
                       "value");
        return false;
    }
    // The wire value is little-endian, like the device.
    uint8_t value[CMeterValue::kSize];
    uint32_t bits = ReadLE32(pBuffer + kHeaderSize);
    memcpy(value, &bits, sizeof(value));
    if (!m_value.SetData(value, sizeof(value)))
        return false;
    m_nValueLen = CMeterValue::kSize;
    nConsumed = kRecordSizeWithValue;
    return true;
}

}  // namespace OrvexFX
