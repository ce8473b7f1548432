/*
 * Holds the entries and source values of the link laws and computes target parameters from them on
 * demand. Entries sit either in a shared read-only list or in the object's own vector, and adding
 * one to a shared list copies it first. A change only invalidates cached results and tells the
 * listener; the next GetMasterToSource or TargetValues call rebuilds its own cache. A separate
 * converter turns a volume in dB into a source value.
 */
#include "Cross/PresetSet/LinkLaws.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "Log/OrvexLog.h"

namespace OrvexFX {

// Both caches depend on the entries, while a source change leaves the master-to-source map valid.
void LinkLaws::EntriesChanged() {
    m_bMasterToSourceValid = false;
    SourcesChanged();
}

void LinkLaws::SourcesChanged() {
    // Invalidated before the listener is told, so that a listener reading the targets back gets
    // new ones.
    m_bTargetValuesValid = false;
    if (m_pListener != nullptr)
        m_pListener->OnLinkLawsChanged();
}

void LinkLaws::SetEntries(std::shared_ptr<const std::vector<CLinkLawEntry>> entries) {
    // With a null pointer Entries() falls back to this vector, so clearing it leaves no entries at
    // all.
    m_vEntries.clear();
    m_pSharedEntries = std::move(entries);
    EntriesChanged();
}

std::vector<CLinkLawEntry>& LinkLaws::OwnEntries() {
    if (m_pSharedEntries) {
        m_vEntries = *m_pSharedEntries;
        m_pSharedEntries.reset();
    }
    return m_vEntries;
}

void LinkLaws::AddEntry(const CLinkLawEntry& entry) {
    if (entry.IsReset()) {
        m_pSharedEntries.reset();
        m_vEntries.clear();
    } else {
        bool replaced = false;
        // OwnEntries has made m_vEntries the live list even when the loop finds no match, so the
        // push_back below lands in the right place.
        for (auto& e : OwnEntries()) {
            if (e.SameIdentity(entry)) {
                e = entry;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_vEntries.push_back(entry);
    }
    EntriesChanged();
}

void LinkLaws::AddEntries(const std::vector<CLinkLawEntry>& entries) {
    // The order counts: a reset entry drops those before it, and a later entry replaces an earlier
    // one of the same identity.
    for (const auto& e : entries)
        AddEntry(e);
}

void LinkLaws::ClearEntries() {
    m_pSharedEntries.reset();
    m_vEntries.clear();
    EntriesChanged();
}

std::map<uint32_t, uint32_t> LinkLaws::GetMasterToSource() {
    if (!m_bMasterToSourceValid) {
        m_mapMasterToSource.clear();
        // When entries share a master control, the source of the last one wins.
        for (const auto& e : Entries())
            m_mapMasterToSource[e.m_nMasterControlId] = e.m_nSourceControlId;
        m_bMasterToSourceValid = true;
    }
    return m_mapMasterToSource;
}

bool LinkLaws::Converts(const CLinkLawEntry& entry) {
    // Compared inline: a handle recalculates its targets for every new pair.
    return std::string_view(entry.m_strConversionMethod) == std::string_view("Linear");
}

bool LinkLaws::Convert(const CLinkLawEntry& entry, double sourceValue, float& result) {
    const auto& m = entry.m_vMasterValues;
    const auto& t = entry.m_vTargetValues;
    if (m.empty() || m.size() != t.size())
        return false;
    if (m.size() == 1) {
        result = t[0];
        return true;
    }
    // Master values are in tenths of a source unit. Source 75 gives x = 750; with masters 0, 500,
    // 1000 and targets 0, 10, 40 the result is 30 * 250 / 500 + 10 = 25.
    float x = static_cast<float>(sourceValue * 10.0);
    // A NaN source (or curve) has no place on the curve.
    if (std::isnan(x) || std::isnan(m.front()) || std::isnan(m.back()))
        return false;
    if (x < m.front())
        x = m.front();
    if (x > m.back())
        x = m.back();
    if (x == m.front()) {
        result = t.front();
        return true;
    }
    for (size_t i = 1; i < m.size(); ++i) {
        if (m[i] >= x) {
            if (m[i] == x) {
                result = t[i];
            } else {
                // m[i-1] < x < m[i] here, so the span is never zero.
                result = (t[i] - t[i - 1]) * (x - m[i - 1]) / (m[i] - m[i - 1]) + t[i - 1];
            }
            return true;
        }
    }
    return false;  // master values not ascending
}

const ParameterList& LinkLaws::TargetValues() {
    if (!m_bTargetValuesValid) {
        // Cleared, not freed: recomputing after a source change allocates nothing.
        m_targetValues.Clear();
        for (const auto& e : Entries()) {
            if (!Converts(e)) {
                ZLOGE("conversion method %s does not support", e.m_strConversionMethod.c_str());
                continue;
            }
            // The master control id serves as the source index, so an id of kLinkLawSourceCount or
            // more finds no value.
            auto src = m_mapSources.find(e.m_nMasterControlId);
            if (src == m_mapSources.end()) {
                ZLOGV("could not find source param %u", e.m_nMasterControlId);
                continue;
            }
            float value = 0;
            if (Convert(e, src->second, value))
                m_targetValues.Set(e.m_nTargetParamId, value);
        }
        m_bTargetValuesValid = true;
    }
    return m_targetValues;
}

std::map<uint32_t, double> LinkLaws::GetTargetValues() {
    std::map<uint32_t, double> out;
    for (const auto& e : TargetValues())
        out.emplace_hint(out.end(), e.m_nId, e.m_dValue);
    return out;
}

bool LinkLaws::SetSourceValue(uint32_t index, double value) {
    if (index >= kLinkLawSourceCount)
        return false;
    m_mapSources[index] = value;
    m_mapSourceParams[kLinkLawSourceParamBase + index] = value;
    SourcesChanged();
    return true;
}

bool LinkLaws::SetSourceValues(const std::map<uint32_t, double>& values) {
    bool any = false;
    // The call stands first so that || cannot skip the remaining values once one was accepted.
    for (const auto& kv : values)
        any = SetSourceValue(kv.first, kv.second) || any;
    return any;
}

bool LinkLaws::ClearSource(uint32_t index) {
    if (index >= kLinkLawSourceCount) {
        ZLOGE("%u not a source", index);
        return false;
    }
    // Clearing a source that has no value still succeeds and tells the listener.
    m_mapSources.erase(index);
    m_mapSourceParams.erase(kLinkLawSourceParamBase + index);
    SourcesChanged();
    return true;
}

bool LinkLaws::ClearSources(const std::vector<uint32_t>& indexes) {
    bool any = false;
    for (uint32_t i : indexes) {
        if (i < kLinkLawSourceCount)
            any = ClearSource(i) || any;
    }
    return any;
}

void LinkLaws::ClearAllSources() {
    m_mapSources.clear();
    m_mapSourceParams.clear();
    SourcesChanged();
}

void LinkLaws::ClearAll() {
    m_mapSources.clear();
    m_mapSourceParams.clear();
    m_pSharedEntries.reset();
    m_vEntries.clear();
    EntriesChanged();
}

bool VolumeMasterValueConverter::Convert(float input, float& output) {
    // Written as "inside the range" so that NaN fails too.
    if (!(input <= 0.0f && input >= -96.0f))
        return false;
    uint32_t bits = 0x4126AAAC;  // one ulp above the float nearest 1000/96
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    // Two statements, so that no compiler fuses them into one rounding.
    const float product = input * scale;
    // The extra half makes the truncating cast below round to the nearest tenth: -48 dB gives a
    // product of about -500, then about 500.5, then 500 and an output of 50.
    const float shifted = product + 1000.5f;
    output = static_cast<float>(static_cast<int32_t>(shifted)) * 0.1f;
    return true;
}

}  // namespace OrvexFX
