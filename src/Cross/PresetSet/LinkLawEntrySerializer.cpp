/*
 * Packs link-law entries into chunk bytes and reads them back. Each record opens with its own
 * total length, and the reader steps from record to record by that number alone. Serialize leaves
 * its bytes in m_vBuffer, where the next Serialize, Deserialize or Clear replaces or drops them,
 * so a caller takes them from GetBuffer first. Deserialize parses a copy of its input in the same
 * buffer and hands over entries only once the whole chunk has parsed.
 */
#include "Cross/PresetSet/LinkLawEntrySerializer.h"

#include "AlgSysTrace.h"
#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

namespace {
constexpr size_t kFixedHead = 24;  // length, version, source, master, target, text length
// The two extra fields behind the curves; a version 0 record is read without them.
constexpr size_t kExtras = 8;

// The size Serialize writes: "Linear" with two points takes 24 + 6 + 4 + 16 + 8 = 58 bytes. It has
// to match the appends there, because it is also the length the reader steps by.
size_t RecordSize(const CLinkLawEntry& e) {
    const size_t k = std::min(e.m_vMasterValues.size(), e.m_vTargetValues.size());
    return kFixedHead + e.m_strConversionMethod.size() + 4 + 8 * k + kExtras;
}

// A call trace, not a finding: every preset load decodes a few chunks, so the
// trace goes to the support library only while the preset log tag is at
// debug level (one comparison otherwise).
#define LINKLAW_TRACE(text)                                                               \
    do {                                                                                  \
        if (::OrvexFX::OrvexLog::Passes(::OrvexFX::ORVEX_LOG_Preset,                      \
                                        ::OrvexFX::ORVEX_LEVEL_DEBUG))                    \
            ALGSYS_DoTrace(__FILE__, __LINE__, 3, "CLinkLawEntrySerializer", "%s", text); \
    } while (0)
}  // namespace

void CLinkLawEntrySerializer::Clear() {
    LINKLAW_TRACE("CLinkLawEntrySerializer::Clear.");
    m_vBuffer.clear();
    m_vBuffer.shrink_to_fit();
}

bool CLinkLawEntrySerializer::Serialize(const std::vector<CLinkLawEntry>& entries) {
    LINKLAW_TRACE("CLinkLawEntrySerializer::Serialize.");
    m_vBuffer.clear();
    size_t total = 0;
    for (const auto& e : entries)
        total += RecordSize(e);
    if (total == 0)
        return false;
    m_vBuffer.reserve(total);
    for (const auto& e : entries) {
        // Curves with unequal point counts cannot be expressed; the shorter count is written.
        const size_t k = std::min(e.m_vMasterValues.size(), e.m_vTargetValues.size());
        AppendLE(m_vBuffer, static_cast<uint32_t>(RecordSize(e)));
        // The extras are always written, and the reader takes them only from a record whose
        // version is not 0.
        AppendLE(m_vBuffer, e.m_nVersion == 0 ? uint32_t{1} : e.m_nVersion);
        AppendLE(m_vBuffer, e.m_nSourceControlId);
        AppendLE(m_vBuffer, e.m_nMasterControlId);
        AppendLE(m_vBuffer, e.m_nTargetParamId);
        AppendLE(m_vBuffer, static_cast<uint32_t>(e.m_strConversionMethod.size()));
        AppendRaw(m_vBuffer, e.m_strConversionMethod.data(), e.m_strConversionMethod.size());
        AppendLE(m_vBuffer, static_cast<uint32_t>(k));
        AppendRaw(m_vBuffer, e.m_vMasterValues.data(), 4 * k);
        AppendRaw(m_vBuffer, e.m_vTargetValues.data(), 4 * k);
        AppendLE(m_vBuffer, e.m_nExtraA);
        AppendLE(m_vBuffer, e.m_nExtraB);
    }
    return true;
}

bool CLinkLawEntrySerializer::Deserialize(const uint8_t* bytes, size_t size,
                                          std::vector<CLinkLawEntry>& entries) {
    LINKLAW_TRACE("CLinkLawEntrySerializer::Deserialize.");
    m_vBuffer.clear();
    if (size == 0 || bytes == nullptr)
        return false;
    m_vBuffer.assign(bytes, bytes + size);

    std::vector<CLinkLawEntry> decoded;
    size_t offset = 0;
    while (offset < size) {
        ByteCursor all(m_vBuffer.data() + offset, size - offset);
        uint32_t recordLength = 0;
        // The smallest record is 28 bytes: the head and a point count, with no text, points or
        // extras. This minimum also makes offset advance every round and keeps the five unchecked
        // reads below, 20 bytes, inside the record.
        if (!all.Read(recordLength) || recordLength < kFixedHead + 4 || recordLength > all.Size()) {
            ZLOGE("link-law record at %zu has a bad length", offset);
            return false;
        }
        // Every field of the record must lie inside the record itself.
        ByteCursor rec(m_vBuffer.data() + offset + 4, recordLength - 4);
        CLinkLawEntry e;
        uint32_t version = 0, textLength = 0, points = 0;
        rec.Read(version);
        rec.Read(e.m_nSourceControlId);
        rec.Read(e.m_nMasterControlId);
        rec.Read(e.m_nTargetParamId);
        rec.Read(textLength);
        std::string method;
        // Dividing the remaining bytes, instead of multiplying points, keeps a huge count from
        // overflowing and bounds the resizes below by the record's size.
        bool ok =
            rec.ReadString(textLength, method) && rec.Read(points) && points <= rec.Remaining() / 8;
        if (ok) {
            if (textLength != 0)
                e.m_strConversionMethod = method;
            e.m_vMasterValues.resize(points);
            e.m_vTargetValues.resize(points);
            if (points != 0) {
                std::memcpy(e.m_vMasterValues.data(), rec.Here(), 4 * size_t{points});
                rec.Skip(4 * size_t{points});
                std::memcpy(e.m_vTargetValues.data(), rec.Here(), 4 * size_t{points});
                rec.Skip(4 * size_t{points});
            }
            if (version != 0) {
                ok = rec.Read(e.m_nExtraA) && rec.Read(e.m_nExtraB);
                e.m_nVersion = 1;
            } else {
                e.m_nVersion = 0;
            }
        }
        if (!ok) {
            ZLOGE("link-law record at %zu is truncated", offset);
            return false;
        }
        // Bytes behind the extras are not kept, so the length becomes what Serialize would write;
        // a version 0 record keeps its stored length.
        e.m_nRecordLength = version != 0 ? static_cast<uint32_t>(RecordSize(e)) : recordLength;
        decoded.push_back(std::move(e));
        offset += recordLength;
    }
    entries.insert(entries.end(), decoded.begin(), decoded.end());
    // Entries that were in the list before the call count too.
    return !entries.empty();
}

}  // namespace OrvexFX
