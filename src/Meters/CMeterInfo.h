// One meter request as a client sends it, and its wire decoding.
//
// Wire record (little-endian, packed): id, type, operation (4 bytes each),
// then the 4-byte value only for Set and GetAndSet.
#pragma once

#include <cstdint>

#include "Meters/CMeterValue.h"

namespace OrvexFX {

enum EMeterType : uint32_t {
    eMeterType_Float = 1,
    eMeterType_Int = 2,
};

enum EMeterOperation : uint32_t {
    eMeterOperation_Get = 1,
    eMeterOperation_Set = 2,
    eMeterOperation_GetAndSet = 3,
    eMeterOperation_GetAndReset = 4,
};

class CMeterInfo {
  public:
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint32_t kRecordSizeWithValue = 16;

    // Reads one record from at most nLen bytes; nConsumed becomes 12 or 16.
    bool Deserialize(const uint8_t* pBuffer, uint32_t nLen, uint32_t& nConsumed);
    static bool CarriesValue(uint32_t operation) {
        return operation == eMeterOperation_Set || operation == eMeterOperation_GetAndSet;
    }

    uint32_t m_nMeterId = 0;
    uint32_t m_nMeterType = eMeterType_Float;
    uint32_t m_nOperation = eMeterOperation_Get;
    uint32_t m_nValueLen = CMeterValue::kSize;
    CMeterValue m_value;
};

}  // namespace OrvexFX
