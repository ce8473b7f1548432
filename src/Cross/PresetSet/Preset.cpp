/*
 * Keeps one preset in memory as a parameter list ordered by id, raw chunks by id, and link-law
 * entries decoded from the ZAAC_LINKLAWS chunk. Parameter calls go straight to the list, while
 * SetChunk stores the bytes and also refreshes the decoded entries when that chunk is the one set.
 * UserPreset steps in before the store and puts a reset entry at the front of that chunk. Clone
 * makes an object of the same class and feeds it the chunks again through SetChunk, so the copy
 * decodes its own entries.
 */
#include "Cross/PresetSet/Preset.h"

#include "Cross/PresetSet/PresetTypes.h"
#include "Log/OrvexLog.h"

namespace OrvexFX {

// A null serializer is replaced by a new one, because SetChunk uses the pointer without a check.
Preset::Preset(uint32_t om, uint32_t sm, uint32_t subtypeMask, const std::string& name,
               const std::string& remarks, uint16_t flags, uint8_t priority,
               std::shared_ptr<CLinkLawEntrySerializer> serializer)
    : m_nOutputMode(om),
      m_nSoundMode(sm),
      m_nSubtypeMask(subtypeMask),
      m_strName(name),
      m_strRemarks(remarks),
      m_nFlags(flags),
      m_nPriority(priority),
      m_pLinkLawSerializer(serializer ? std::move(serializer)
                                      : std::make_shared<CLinkLawEntrySerializer>()) {}

void Preset::SetParameter(uint32_t id, double value) {
    m_parameters.Set(id, value);
}

// Ids and values pair up by index, and the longer vector's surplus is ignored: three ids with two
// values set the first two only.
void Preset::SetParameters(const std::vector<uint32_t>& ids, const std::vector<double>& values) {
    m_parameters.Merge(ids.data(), values.data(), std::min(ids.size(), values.size()));
}

void Preset::SetParameters(const ParameterMap& parameters) {
    if (parameters.size() == 1) {
        m_parameters.Set(parameters.begin()->first, parameters.begin()->second);
        return;
    }
    // A map walks in ascending order: copy it flat once, then one merge.
    std::vector<ParameterEntry> flat;
    flat.reserve(parameters.size());
    for (const auto& kv : parameters)
        flat.push_back(ParameterEntry{kv.first, kv.second});
    m_parameters.MergeSorted(
        flat.size(), [&flat](size_t i) { return flat[i].m_nId; },
        [&flat](size_t i) { return flat[i].m_dValue; });
}

ParameterMap Preset::GetParameters() const {
    ParameterMap out;
    // The list ascends by id, so each element belongs at the end of the map and the hint spares a
    // tree search.
    for (const auto& e : m_parameters)
        out.emplace_hint(out.end(), e.m_nId, e.m_dValue);
    return out;
}

bool Preset::GetParameter(uint32_t id, double& value) const {
    return m_parameters.Get(id, value);
}

bool Preset::GetParameters(const std::vector<uint32_t>& ids, std::vector<double>& values) const {
    values.resize(ids.size());
    bool all = true;
    // Get stands before "&& all" so that every id is still looked up after a miss; the other way
    // round, the first miss would stop all later lookups. An empty id list gives true.
    for (size_t i = 0; i < ids.size(); ++i)
        all = m_parameters.Get(ids[i], values[i]) && all;
    return all;
}

bool Preset::GetAllParameters(std::vector<uint32_t>& ids, std::vector<double>& values) const {
    ids.resize(m_parameters.Size());
    values.resize(m_parameters.Size());
    size_t i = 0;
    for (const auto& e : m_parameters) {
        ids[i] = e.m_nId;
        values[i++] = e.m_dValue;
    }
    return true;
}

void Preset::ClearParameters(const std::vector<uint32_t>& ids) {
    m_parameters.Erase(ids.data(), ids.size());
    // The level is tested once, outside the loop, so the walk over the remaining parameters costs
    // nothing when debug logging is off.
    if (OrvexLog::Passes(ORVEX_LOG_Preset, ORVEX_LEVEL_DEBUG)) {
        for (const auto& e : m_parameters)
            ZPLOGD("%u %lf", e.m_nId, e.m_dValue);
    }
}

void Preset::SetChunk(uint32_t id, const std::vector<uint8_t>& bytes) {
    m_mapChunks[id] = bytes;
    if (id == ZAAC_LINKLAWS) {
        // Entries of the previous chunk are dropped before the decode, so they cannot mix with the
        // new ones. The raw bytes stay stored whatever the decode makes of them.
        m_vLinkLawEntries.clear();
        m_pLinkLawSerializer->Deserialize(bytes.data(), bytes.size(), m_vLinkLawEntries);
    }
}

bool Preset::GetChunk(uint32_t id, std::vector<uint8_t>& bytes) const {
    auto it = m_mapChunks.find(id);
    if (it == m_mapChunks.end())
        return false;
    bytes = it->second;
    return true;
}

std::vector<uint32_t> Preset::GetChunkIds() const {
    std::vector<uint32_t> ids;
    ids.reserve(m_mapChunks.size());
    for (const auto& kv : m_mapChunks)
        ids.push_back(kv.first);
    return ids;
}

void Preset::ClearChunk(uint32_t id) {
    m_mapChunks.erase(id);
    if (id == ZAAC_LINKLAWS)
        m_vLinkLawEntries.clear();
}

void Preset::ClearAll() {
    m_parameters.Clear();
    m_mapChunks.clear();
}

void Preset::Dump() const {
    ZPLOGI("---------------------Preset::Dump---------------------");
    ZPLOGI("Showing preset [%s] for OM [%u] and SM[%u]", m_strName.c_str(), m_nOutputMode,
           m_nSoundMode);
    ZPLOGI("Remarks [%s]", m_strRemarks.c_str());
    ZPLOGI("Flags [%d], SubTypeMask [0x%x], this [%p]", m_nFlags, m_nSubtypeMask,
           static_cast<const void*>(this));
    ZPLOGI("Parameters, size %zd", m_parameters.Size());
    DumpLinkLawEntries();
}

void Preset::DumpLinkLawEntries() const {
    ZPLOGI("LinkLawEntries, size %zd", m_vLinkLawEntries.size());
    for (const auto& e : m_vLinkLawEntries) {
        ZPLOGI("SourceControlId %u MasterControlId %u TargetParamId %u ConversionMethod %s",
               e.m_nSourceControlId, e.m_nMasterControlId, e.m_nTargetParamId,
               e.m_strConversionMethod.c_str());
        ZPLOGI("masterValue targetValues");
        // Bounded by the shorter list, so three master values with two target values print two
        // pairs.
        const size_t k = std::min(e.m_vMasterValues.size(), e.m_vTargetValues.size());
        for (size_t i = 0; i < k; ++i)
            ZPLOGI("%lf %lf", e.m_vMasterValues[i], e.m_vTargetValues[i]);
    }
}

// SetChunk is virtual, so a UserPreset copy runs its own version. The stored link-law chunk
// already begins with a reset entry there, so StoredChunk passes it through unchanged. Chunks are
// added to what `copy` holds, which is why callers pass a newly made preset.
void Preset::CopyInto(Preset& copy) const {
    copy.m_parameters = m_parameters;
    for (const auto& kv : m_mapChunks)
        copy.SetChunk(kv.first, kv.second);
}

std::shared_ptr<IPreset> Preset::Clone() const {
    auto copy = std::make_shared<Preset>(m_nOutputMode, m_nSoundMode, m_nSubtypeMask, m_strName,
                                         m_strRemarks, m_nFlags, m_nPriority, m_pLinkLawSerializer);
    CopyInto(*copy);
    return copy;
}

// Applying this twice adds no second reset entry: laws A, B become reset, A, B, and a chunk that
// already starts with a reset comes back byte for byte. A chunk that decodes to no entries becomes
// the reset entry alone.
std::vector<uint8_t> UserPreset::StoredChunk(uint32_t id, const std::vector<uint8_t>& bytes,
                                             CLinkLawEntrySerializer& serializer) {
    if (id != ZAAC_LINKLAWS)
        return bytes;
    std::vector<CLinkLawEntry> entries;
    serializer.Deserialize(bytes.data(), bytes.size(), entries);
    if (!entries.empty() && entries.front().IsReset())
        return bytes;
    entries.insert(entries.begin(), CLinkLawEntry::ResetEntry());
    if (!serializer.Serialize(entries))
        return bytes;  // not reached: the reset entry alone serialises
    return std::vector<uint8_t>(serializer.GetBuffer(),
                                serializer.GetBuffer() + serializer.GetSize());
}

void UserPreset::SetChunk(uint32_t id, const std::vector<uint8_t>& bytes) {
    if (id != ZAAC_LINKLAWS) {
        Preset::SetChunk(id, bytes);
        return;
    }
    // The stored entries are decoded from the stored bytes, so they read like
    // freshly loaded ones (record lengths set).
    Preset::SetChunk(id, StoredChunk(id, bytes, *m_pLinkLawSerializer));
}

// Needed although it looks like the base version: Preset::Clone would make a plain Preset, whose
// SetChunk adds no reset entry to link laws set later.
std::shared_ptr<IPreset> UserPreset::Clone() const {
    auto copy =
        std::make_shared<UserPreset>(m_nOutputMode, m_nSoundMode, m_nSubtypeMask, m_strName,
                                     m_strRemarks, m_nFlags, m_nPriority, m_pLinkLawSerializer);
    CopyInto(*copy);
    return copy;
}

}  // namespace OrvexFX
