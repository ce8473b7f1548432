#include "Cross/PresetSet/Preset.h"

#include "Cross/PresetSet/PresetTypes.h"
#include "Log/OrvexLog.h"

namespace OrvexFX {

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
    m_mapParameters[id] = value;
}

void Preset::SetParameters(const std::vector<uint32_t>& ids, const std::vector<double>& values) {
    const size_t n = std::min(ids.size(), values.size());
    for (size_t i = 0; i < n; ++i)
        m_mapParameters[ids[i]] = values[i];
}

void Preset::SetParameters(const ParameterMap& parameters) {
    for (const auto& kv : parameters)
        m_mapParameters[kv.first] = kv.second;
}

bool Preset::GetParameter(uint32_t id, double& value) const {
    auto it = m_mapParameters.find(id);
    if (it == m_mapParameters.end())
        return false;
    value = it->second;
    return true;
}

bool Preset::GetParameters(const std::vector<uint32_t>& ids, std::vector<double>& values) const {
    values.resize(ids.size());
    bool all = true;
    for (size_t i = 0; i < ids.size(); ++i)
        all = GetParameter(ids[i], values[i]) && all;
    return all;
}

bool Preset::GetAllParameters(std::vector<uint32_t>& ids, std::vector<double>& values) const {
    ids.clear();
    values.clear();
    ids.reserve(m_mapParameters.size());
    values.reserve(m_mapParameters.size());
    for (const auto& kv : m_mapParameters) {
        ids.push_back(kv.first);
        values.push_back(kv.second);
    }
    return true;
}

void Preset::ClearParameters(const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids)
        m_mapParameters.erase(id);
    if (OrvexLog::Passes(ORVEX_LOG_Preset, ORVEX_LEVEL_DEBUG)) {
        for (const auto& kv : m_mapParameters)
            ZPLOGD("%u %lf", kv.first, kv.second);
    }
}

void Preset::SetChunk(uint32_t id, const std::vector<uint8_t>& bytes) {
    m_mapChunks[id] = bytes;
    if (id == ZAAC_LINKLAWS) {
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
    m_mapParameters.clear();
    m_mapChunks.clear();
}

void Preset::Dump() const {
    ZPLOGI("---------------------Preset::Dump---------------------");
    ZPLOGI("Showing preset [%s] for OM [%u] and SM[%u]", m_strName.c_str(), m_nOutputMode,
           m_nSoundMode);
    ZPLOGI("Remarks [%s]", m_strRemarks.c_str());
    ZPLOGI("Flags [%d], SubTypeMask [0x%x], this [%p]", m_nFlags, m_nSubtypeMask,
           static_cast<const void*>(this));
    ZPLOGI("Parameters, size %zd", m_mapParameters.size());
    DumpLinkLawEntries();
}

void Preset::DumpLinkLawEntries() const {
    ZPLOGI("LinkLawEntries, size %zd", m_vLinkLawEntries.size());
    for (const auto& e : m_vLinkLawEntries) {
        ZPLOGI("SourceControlId %u MasterControlId %u TargetParamId %u ConversionMethod %s",
               e.m_nSourceControlId, e.m_nMasterControlId, e.m_nTargetParamId,
               e.m_strConversionMethod.c_str());
        ZPLOGI("masterValue targetValues");
        const size_t k = std::min(e.m_vMasterValues.size(), e.m_vTargetValues.size());
        for (size_t i = 0; i < k; ++i)
            ZPLOGI("%lf %lf", e.m_vMasterValues[i], e.m_vTargetValues[i]);
    }
}

void Preset::CopyInto(IPreset& copy) const {
    copy.SetParameters(m_mapParameters);
    for (const auto& kv : m_mapChunks)
        copy.SetChunk(kv.first, kv.second);
}

std::shared_ptr<IPreset> Preset::Clone() const {
    auto copy = std::make_shared<Preset>(m_nOutputMode, m_nSoundMode, m_nSubtypeMask, m_strName,
                                         m_strRemarks, m_nFlags, m_nPriority, m_pLinkLawSerializer);
    CopyInto(*copy);
    return copy;
}

void UserPreset::SetChunk(uint32_t id, const std::vector<uint8_t>& bytes) {
    Preset::SetChunk(id, bytes);
    if (id != ZAAC_LINKLAWS)
        return;
    if (!m_vLinkLawEntries.empty() && m_vLinkLawEntries.front().IsReset())
        return;
    CLinkLawEntry reset = CLinkLawEntry::ResetEntry();
    m_vLinkLawEntries.insert(m_vLinkLawEntries.begin(), reset);
    if (m_pLinkLawSerializer->Serialize(m_vLinkLawEntries)) {
        const uint8_t* p = m_pLinkLawSerializer->GetBuffer();
        m_mapChunks[id].assign(p, p + m_pLinkLawSerializer->GetSize());
        // The stored entries read like freshly decoded ones (record lengths set).
        m_vLinkLawEntries.clear();
        m_pLinkLawSerializer->Deserialize(m_mapChunks[id].data(), m_mapChunks[id].size(),
                                          m_vLinkLawEntries);
    }
}

std::shared_ptr<IPreset> UserPreset::Clone() const {
    auto copy =
        std::make_shared<UserPreset>(m_nOutputMode, m_nSoundMode, m_nSubtypeMask, m_strName,
                                     m_strRemarks, m_nFlags, m_nPriority, m_pLinkLawSerializer);
    CopyInto(*copy);
    return copy;
}

}  // namespace OrvexFX
