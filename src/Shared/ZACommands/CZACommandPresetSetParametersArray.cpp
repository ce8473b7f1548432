/*
 * Flattens a parameter set into a record: count, the two modes and the subtype mask, then all ids,
 * all values and a closing flag byte. FromBuffer works out the exact size from the count before it
 * changes any member, then reads the fields in the order ToBuffer wrote them. An id and its value
 * belong together only by their index.
 */
#include "Shared/ZACommands/CZACommandPresetSetParametersArray.h"

#include <algorithm>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

CZACommandPresetSetParametersArray::CZACommandPresetSetParametersArray(
    int32_t outputMode, int32_t soundMode, uint32_t subtypeMask, std::vector<uint32_t> ids,
    std::vector<double> values, bool flag)
    : m_nOutputMode(outputMode),
      m_nSoundMode(soundMode),
      m_nSubtypeMask(subtypeMask),
      m_vIds(std::move(ids)),
      m_vValues(std::move(values)),
      m_bFlag(flag) {}

std::vector<uint8_t> CZACommandPresetSetParametersArray::ToBuffer() const {
    // The constructor stores both vectors as given, so they can differ in length; with three ids
    // and two values, two parameters are written.
    const size_t n = std::min(m_vIds.size(), m_vValues.size());
    std::vector<uint8_t> out;
    out.reserve(kFixedSize + 12 * n);
    AppendLE(out, static_cast<uint32_t>(n));
    AppendLE(out, m_nOutputMode);
    AppendLE(out, m_nSoundMode);
    AppendLE(out, m_nSubtypeMask);
    for (size_t i = 0; i < n; ++i)
        AppendLE(out, m_vIds[i]);
    for (size_t i = 0; i < n; ++i)
        AppendLE(out, m_vValues[i]);
    AppendLE(out, static_cast<uint8_t>(m_bFlag ? 1 : 0));
    return out;
}

bool CZACommandPresetSetParametersArray::FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) {
    ZLOGD("CZACommandPresetSetParametersArray::FromBufffer pBuffer %p nBufferLen %d",
          static_cast<const void*>(pBuffer), nBufferLen);
    // The minimum of 29 bytes is the fixed part plus one 4-byte id and one 8-byte value.
    if (pBuffer == nullptr || nBufferLen < kMinSize) {
        ZLOGE("Received invalid size %d whili min is %d", nBufferLen, kMinSize);
        return false;
    }
    ByteCursor in(pBuffer, nBufferLen);
    uint32_t count = 0;
    in.Read(count);
    // 64-bit: a count near 2^32 cannot wrap the product into a small size.
    const uint64_t exact = kFixedSize + 12ull * count;
    // Two parameters need exactly 17 + 24 = 41 bytes. A count of 0 gives 17, which is below the
    // minimum already passed, so it never matches.
    if (exact != nBufferLen) {
        ZLOGE(
            "CZACommandPresetSetParametersArray::FromBufffer Received invalid size %d while "
            "nExactSize is %d of pBuffer %p",
            nBufferLen, SizeForLog(exact), static_cast<const void*>(pBuffer));
        return false;
    }
    in.Read(m_nOutputMode);
    in.Read(m_nSoundMode);
    in.Read(m_nSubtypeMask);
    // Sized only now that count is known to fit the buffer; a huge count from the bytes has been
    // refused before it could allocate.
    m_vIds.resize(count);
    m_vValues.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        in.Read(m_vIds[i]);
    for (uint32_t i = 0; i < count; ++i)
        in.Read(m_vValues[i]);
    // The flag follows the arrays, so it can be read only after all ids and values; any non-zero
    // byte is true.
    uint8_t flag = 0;
    in.Read(flag);
    m_bFlag = flag != 0;
    return true;
}

}  // namespace OrvexFX
