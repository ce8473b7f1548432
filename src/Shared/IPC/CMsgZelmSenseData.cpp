/*
 * Checks a payload of versioned integer records, keeps the values in one flat array and renders
 * them as text or as a payload again. The constructor returns early on a payload it refuses,
 * before m_bValid is set, and ToString and Encode state a count of 0 unless that flag is set. The
 * size check and the split into records both rest on the width from IntegersPerRecord.
 */
#include "Shared/IPC/CMsgZelmSenseData.h"

#include <cstring>

#include "Log/OrvexLog.h"

namespace OrvexFX {

uint32_t CMsgZelmSenseData::IntegersPerRecord(uint32_t version) {
    switch (version) {
        case 1:
            return 4;
        case 2:
            return 7;
        case 3:
            return 8;
        default:
            // Zero marks an unsupported version; the constructor and ToString both test for it,
            // and ToString divides by this width.
            return 0;
    }
}

CMsgZelmSenseData::CMsgZelmSenseData(const void* data, size_t size) : CMsgBase(kZelmSenseData) {
    if (data == nullptr || size < 8) {
        ZLOGE(
            "CMsgZelmSenseData: ZelmSenseDataCommandData format error. cmdSize = %u "
            "nSizeOfZelmSenseDataType = %u",
            static_cast<uint32_t>(size), 0u);
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    memcpy(&m_nVersion, p, 4);
    memcpy(&m_nCount, p + 4, 4);
    const uint32_t perRecord = IntegersPerRecord(m_nVersion);
    if (perRecord == 0) {
        ZLOGE("CMsgZelmSenseData: Not supported ZelmSenseData version %d", m_nVersion);
        return;
    }
    const uint32_t recordSize = 4 * perRecord;
    // 64-bit arithmetic: a count cannot wrap the expected size.
    const uint64_t expected = 8 + static_cast<uint64_t>(m_nCount) * recordSize;
    // The size must match exactly: version 2 with count 3 needs 8 + 3 * 28 = 92 bytes.
    if (expected != size) {
        ZLOGE(
            "CMsgZelmSenseData: ZelmSenseDataCommandData format error. cmdSize = %u "
            "nSizeOfZelmSenseDataType = %u",
            static_cast<uint32_t>(size), recordSize);
        return;
    }
    // Sized only after the check, so the bytes received bound the allocation; the example above
    // gives 21 integers.
    m_vValues.resize(static_cast<size_t>(m_nCount) * perRecord);
    // The data pointer of an empty vector may be null, which memcpy does not accept even for zero
    // bytes.
    if (!m_vValues.empty())
        memcpy(m_vValues.data(), p + 8, m_vValues.size() * 4);
    m_bValid = true;
}

std::string CMsgZelmSenseData::ToString() const {
    // A refused payload can leave its claimed count in m_nCount, so the count is used only when
    // valid.
    std::string text = std::to_string(m_nVersion) + "," + std::to_string(m_bValid ? m_nCount : 0);
    const uint32_t perRecord = IntegersPerRecord(m_nVersion);
    if (perRecord == 0) {
        ZLOGE("CMsgZelmSenseData::ToStringChild() Not supported ZelmSenseData version %d",
              m_nVersion);
        return text;
    }
    const size_t records = m_vValues.size() / perRecord;
    for (size_t r = 0; r < records; ++r) {
        // Records lie back to back: in version 2, record 1 starts at index 7.
        const int32_t* v = &m_vValues[r * perRecord];
        // Tested first so that the string for the log is built only when the level passes.
        if (OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG)) {
            std::string values;
            for (uint32_t i = 0; i < perRecord; ++i)
                values += (i == 0 ? "" : ", ") + std::to_string(v[i]);
            ZLOGD("CMsgZelmSenseData ZelmSenseData[%d] = (%s)", static_cast<int>(r),
                  values.c_str());
        }
        for (uint32_t i = 0; i < perRecord; ++i)
            text += "," + std::to_string(v[i]);
    }
    return text;
}

std::string CMsgZelmSenseData::Encode() const {
    // Eight bytes for version and count, then four per value, the layout the constructor reads.
    std::string out(8 + m_vValues.size() * 4, '\0');
    uint32_t count = m_bValid ? m_nCount : 0;
    memcpy(&out[0], &m_nVersion, 4);
    memcpy(&out[4], &count, 4);
    if (!m_vValues.empty())
        memcpy(&out[8], m_vValues.data(), m_vValues.size() * 4);
    return out;
}

}  // namespace OrvexFX
