/*
 * Holds the pairs in an ordered map, so the bytes follow ascending ids whatever order the caller
 * used. Parsing settles the size first and fills a local map that replaces the held one last, so a
 * refused body leaves the old values in place.
 */
#include "Cross/MessageData/ParameterArrayMessageData.h"

#include <algorithm>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

ParameterArrayMessageData::ParameterArrayMessageData(const std::vector<uint32_t>& ids,
                                                     const std::vector<double>& values) {
    const size_t n = std::min(ids.size(), values.size());
    for (size_t i = 0; i < n; ++i)
        m_mapValues[ids[i]] = values[i];
}

void ParameterArrayMessageData::SerializeBody(std::vector<uint8_t>& out) const {
    out.reserve(out.size() + 4 + 12 * m_mapValues.size());
    AppendLE(out, static_cast<uint32_t>(m_mapValues.size()));
    for (const auto& entry : m_mapValues) {
        AppendLE(out, entry.first);
        AppendLE(out, entry.second);
    }
}

bool ParameterArrayMessageData::ParseBody(const uint8_t* pData, size_t nSize) {
    ByteCursor in(pData, pData == nullptr ? 0 : nSize);
    uint32_t count = 0;
    if (!in.Read(count)) {
        ZLOGE("read count fail");
        return false;
    }
    // Worked out in 64 bits because 12 * count can pass 32: a count of 0x15555556 would wrap to an
    // expected size of 12. Once the sizes match, the reads in the loop need no checks.
    const uint64_t expected = 4ull + 12ull * count;
    if (expected != nSize) {
        ZLOGE("expected size %u from count %u is wrong, actual size %u",
              static_cast<unsigned>(std::min<uint64_t>(expected, UINT32_MAX)), count,
              static_cast<unsigned>(std::min<size_t>(nSize, UINT32_MAX)));
        return false;
    }
    std::map<uint32_t, double> values;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        double value = 0;
        in.Read(id);
        in.Read(value);
        values[id] = value;
    }
    m_mapValues = std::move(values);
    return true;
}

}  // namespace OrvexFX
