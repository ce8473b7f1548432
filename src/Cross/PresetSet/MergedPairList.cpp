#include "Cross/PresetSet/MergedPairList.h"

#include <algorithm>

#include "Log/OrvexLog.h"

namespace OrvexFX {

MergedPairList::MergedPairList(uint32_t om, uint32_t sm, const ConstPresetSet& systemPresets,
                               const MutablePresetSet& userPresets)
    : m_om(om), m_sm(sm) {
    // Presets of another pair have no layer here.
    for (const auto& p : systemPresets) {
        if (p->GetOutputMode() == om && p->GetSoundMode() == sm)
            m_mapSystemPresets[p->GetSubtypeMask()] = p;
    }
    for (const auto& p : userPresets) {
        if (p->GetOutputMode() == om && p->GetSoundMode() == sm)
            m_mapUserPresets[p->GetSubtypeMask()] = p;
    }
}

void MergedPairList::NoteChanged(uint64_t serial, SubtypeMasks masks,
                                 const std::vector<uint32_t>* ids) {
    if (serial != 0) {
        if (serial == m_nLastSerial)
            return;
        m_nLastSerial = serial;
    }
    // Presets of tags the list does not merge change nothing in it (a
    // rebuild for another mask reads them anyway).
    if (masks != 0 && (masks & m_mask) == 0)
        return;
    if (ids != nullptr && !m_bRebuild && m_vDirtyIds.size() + ids->size() <= kMaxPatchedIds) {
        // Ids changed again before an update are noted once.
        for (uint32_t id : *ids) {
            if (std::find(m_vDirtyIds.begin(), m_vDirtyIds.end(), id) == m_vDirtyIds.end())
                m_vDirtyIds.push_back(id);
        }
    } else {
        m_bRebuild = true;
        m_vDirtyIds.clear();
    }
}

void MergedPairList::Refresh(SubtypeMasks mask) {
    if (mask != m_mask) {
        m_mask = mask;
        m_bRebuild = true;
        m_vDirtyIds.clear();
    }
    if (!m_bRebuild && m_vDirtyIds.empty())
        return;
    ++m_nVersion;
    if (m_bRebuild) {
        RebuildLayers();
        ++m_nRebuilds;
        m_nReshaped = m_nVersion;
    } else {
        const size_t before = m_layered.Size();
        PatchLayers();
        bool reshaped = m_layered.Size() != before;
        for (uint32_t id : m_vDirtyIds)
            reshaped = reshaped || id == kLinkLawActiveParam || id == kLinkLawSimulationParam;
        if (reshaped)
            m_nReshaped = m_nVersion;
    }
    m_vDirtyIds.clear();
    m_bRebuild = false;
    // The switches move only with a change that reshapes the list.
    if (m_nReshaped == m_nVersion) {
        double v = 0;
        m_bLinkLawsActive = m_layered.Get(kLinkLawActiveParam, v) && v != 0;
        m_bLinkLawsSimulation = m_layered.Get(kLinkLawSimulationParam, v) && v != 0;
    }
}

void MergedPairList::MakeArrays() {
    m_vArrayIds.resize(m_layered.Size());
    m_vArrayValues.resize(m_layered.Size());
    uint32_t* pId = m_vArrayIds.data();
    double* pValue = m_vArrayValues.data();
    for (const auto& e : m_layered) {
        *pId++ = e.m_nId;
        *pValue++ = e.m_dValue;
    }
    m_nArraysVersion = m_nVersion;
}

void MergedPairList::RebuildLayers() {
    // Layer keys: the base preset, then one sub preset per enabled bit. A key
    // without a preset (a file whose pair lacks its base preset, or whose sub
    // preset carries several bits) is skipped, so the remaining layers still apply.
    m_vSystemLayers.clear();
    m_vUserLayers.clear();
    for (uint32_t bit = 0; bit <= 32; ++bit) {
        const uint32_t mask = bit == 0 ? 0 : 1u << (bit - 1);
        if (bit != 0 && (m_mask & mask) == 0)
            continue;
        auto s = m_mapSystemPresets.find(mask);
        auto u = m_mapUserPresets.find(mask);
        if (s == m_mapSystemPresets.end() || u == m_mapUserPresets.end()) {
            ZPLOGD("PresetHandle om %u sm %u: no layer for mask 0x%x", m_om, m_sm, mask);
            continue;
        }
        m_vSystemLayers.push_back(s->second.get());
        m_vUserLayers.push_back(u->second.get());
    }
    auto byPriority = [](const IPreset* a, const IPreset* b) {
        if (a->GetPriority() != b->GetPriority())
            return a->GetPriority() < b->GetPriority();
        return a->GetSubtypeMask() < b->GetSubtypeMask();
    };
    std::sort(m_vSystemLayers.begin(), m_vSystemLayers.end(), byPriority);
    std::sort(m_vUserLayers.begin(), m_vUserLayers.end(), byPriority);
    m_vLayers.clear();
    for (size_t i = 0; i < m_vSystemLayers.size(); ++i) {
        m_vLayers.push_back(m_vSystemLayers[i]);
        m_vLayers.push_back(m_vUserLayers[i]);
    }

    m_layered.Clear();
    for (const IPreset* p : m_vLayers) {
        p->GetAllParameters(m_vScratchIds, m_vScratchValues);
        m_layered.Merge(m_vScratchIds.data(), m_vScratchValues.data(),
                        std::min(m_vScratchIds.size(), m_vScratchValues.size()));
    }
    m_linkLaws.ClearEntries();
    for (const IPreset* p : m_vLayers)
        m_linkLaws.AddEntries(p->GetLinkLawEntries());
    m_pEntries = std::make_shared<const std::vector<CLinkLawEntry>>(m_linkLaws.GetEntries());
    m_bEntriesConvert = std::all_of(m_pEntries->begin(), m_pEntries->end(), LinkLaws::Converts);
}

void MergedPairList::PatchLayers() {
    // Each changed id takes the value of the last layer that has it, or
    // leaves the merged parameters when no layer has it any more.
    for (uint32_t id : m_vDirtyIds) {
        bool found = false;
        double value = 0;
        for (auto it = m_vLayers.rbegin(); it != m_vLayers.rend() && !found; ++it)
            found = (*it)->GetParameter(id, value);
        if (found) {
            m_layered.Set(id, value);
        } else {
            m_layered.Erase(id);
        }
    }
}

}  // namespace OrvexFX
