#include "Cross/PresetSet/PresetHandle.h"

#include <algorithm>

#include "Log/OrvexLog.h"

namespace OrvexFX {

class PresetHandle::SuperPresetRelay : public ISuperPresetListener {
  public:
    explicit SuperPresetRelay(PresetHandle* owner) : m_pOwner(owner) {}
    void OnParametersChanged() override { m_pOwner->OnSuperPresetChanged(); }
    void OnChunksChanged() override { m_pOwner->OnSuperPresetChanged(); }
    void OnLinkLawsChanged() override { m_pOwner->OnSuperPresetChanged(); }
    void OnCleared() override { m_pOwner->OnSuperPresetChanged(); }
    void OnReloaded() override { m_pOwner->OnSuperPresetChanged(); }

  private:
    PresetHandle* m_pOwner;
};

PresetHandle::PresetHandle(uint32_t om, uint32_t sm, SubtypeMasks supportedMask,
                           const ConstPresetSet& systemPresets, const MutablePresetSet& userPresets,
                           std::shared_ptr<CLinkLawEntrySerializer> serializer,
                           std::shared_ptr<LinkLaws> linkLaws)
    : m_om(om),
      m_sm(sm),
      m_nSupportedMask(supportedMask),
      m_pLinkLawSerializer(serializer ? std::move(serializer)
                                      : std::make_shared<CLinkLawEntrySerializer>()),
      m_pLinkLaws(linkLaws ? std::move(linkLaws) : std::make_shared<LinkLaws>()),
      m_pRelay(std::make_shared<SuperPresetRelay>(this)) {
    for (const auto& p : systemPresets) {
        m_mapSystemPresets[{p->GetOutputMode(), p->GetSoundMode(), p->GetSubtypeMask()}] = p;
    }
    for (const auto& p : userPresets) {
        m_mapUserPresets[{p->GetOutputMode(), p->GetSoundMode(), p->GetSubtypeMask()}] = p;
    }
}

PresetHandle::~PresetHandle() {
    if (m_pSuperPreset)
        m_pSuperPreset->RemoveListener(m_pRelay);
}

bool PresetHandle::SetSubtypeMasks(SubtypeMasks disable, SubtypeMasks enable) {
    ZPLOGD("SetSubtypeMasks om [%d] sm [%d] tag disable [0x%08x] tag enable [0x%08x]", m_om, m_sm,
           disable, enable);
    const SubtypeMasks final =
        GetFinalEnabledSubtypeMasks(m_nSupportedMask, m_subTypeMask, disable, enable);
    if (final != m_subTypeMask) {
        m_subTypeMask = final;
        m_bPresetsChanged = true;
        NotifyListenerChanged();
    }
    return true;
}

void PresetHandle::NotifyChanged(SubtypeMasks masks) {
    ZPLOGD("%s m_om %u m_sm %u m_subTypeMask 0x%x subTypeMasks 0x%x", "NotifyChanged", m_om, m_sm,
           m_subTypeMask, masks);
    const std::vector<uint32_t>* ids = m_pPendingIds;
    m_pPendingIds = nullptr;
    if (masks == 0 || (masks & m_subTypeMask) != 0) {
        if (ids != nullptr && !m_bPresetsChanged && !m_pSuperPreset &&
            m_vDirtyIds.size() + ids->size() <= kMaxPatchedIds) {
            // Ids changed again before a read are noted once.
            for (uint32_t id : *ids) {
                if (std::find(m_vDirtyIds.begin(), m_vDirtyIds.end(), id) == m_vDirtyIds.end())
                    m_vDirtyIds.push_back(id);
            }
        } else {
            m_bPresetsChanged = true;
            m_vDirtyIds.clear();
        }
        NotifyListenerChanged();
    }
}

void PresetHandle::NotifyListenerChanged() {
    if (m_pListener != nullptr)
        m_pListener->OnPresetHandleChanged(m_om, m_sm);
}

void PresetHandle::OnSuperPresetChanged() {
    m_bSuperPresetChanged = true;
    NotifyListenerChanged();
}

void PresetHandle::RebuildLayers() {
    // Layer keys: the base preset, then one sub preset per enabled bit. A key
    // without a preset (a file whose pair lacks its base preset, or whose sub
    // preset carries several bits) is skipped, so the remaining layers still apply.
    m_vSystemLayers.clear();
    m_vUserLayers.clear();
    for (uint32_t bit = 0; bit <= 32; ++bit) {
        const uint32_t mask = bit == 0 ? 0 : 1u << (bit - 1);
        if (bit != 0 && (m_subTypeMask & mask) == 0)
            continue;
        const OmSmSubtypeMask key{m_om, m_sm, mask};
        auto s = m_mapSystemPresets.find(key);
        auto u = m_mapUserPresets.find(key);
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
    m_pLinkLaws->ClearEntries();
    for (const IPreset* p : m_vLayers)
        m_pLinkLaws->AddEntries(p->GetLinkLawEntries());
    m_vLayeredEntries = m_pLinkLaws->GetEntries();
}

void PresetHandle::PatchLayers() {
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

void PresetHandle::MergeSuperPreset() {
    m_merged = m_layered;
    const ParameterMap params = m_pSuperPreset->GetParameters();
    for (const auto& kv : params)
        m_merged.Set(kv.first, kv.second);
    m_pLinkLaws->ClearEntries();
    m_pLinkLaws->AddEntries(m_vLayeredEntries);
    m_pLinkLaws->AddEntries(m_pSuperPreset->GetLinkLawEntries());
    m_vMergedEntries = m_pLinkLaws->GetEntries();
}

bool PresetHandle::FlagSet(uint32_t id) const {
    double v = 0;
    return Merged().Get(id, v) && v != 0;
}

void PresetHandle::ApplyLinkLaws(bool relay) {
    const bool active = FlagSet(kLinkLawActiveParam);
    const bool simulation = FlagSet(kLinkLawSimulationParam);
    if (active && !simulation) {
        ZPLOGD("LinkLaws is active");
    } else if (active) {
        ZPLOGD("LinkLaws is simulation");
    } else {
        ZPLOGD("LinkLaws is inactive");
    }
    if (!relay)
        return;
    // The link-law values are few: they are laid over the merged parameters
    // as a list of their own, so a source change touches only the source and
    // target ids.
    m_overlay.Clear();
    if (active && !simulation) {
        for (const auto& kv : m_pLinkLaws->SourceParameters())
            m_overlay.Set(kv.first, kv.second);
        for (const auto& e : m_pLinkLaws->TargetValues())
            m_overlay.Set(e.m_nId, e.m_dValue);
    }
    const ParameterList& merged = Merged();
    m_nFinalCount = merged.Size();
    for (const auto& e : m_overlay) {
        if (!merged.Has(e.m_nId))
            ++m_nFinalCount;
    }
}

void PresetHandle::Recalculate() {
    if (!m_bPresetsChanged && !m_bSuperPresetChanged && !m_bLinkLawSourcesChanged &&
        m_vDirtyIds.empty())
        return;
    // The overlay and the count stay as they are after a patch that neither
    // switched link laws nor added or removed a merged parameter.
    bool relay = m_bPresetsChanged || m_bSuperPresetChanged || m_bLinkLawSourcesChanged ||
                 m_pSuperPreset != nullptr;
    if (m_bPresetsChanged) {
        RebuildLayers();
    } else if (!m_vDirtyIds.empty()) {
        const size_t before = m_layered.Size();
        PatchLayers();
        relay = relay || m_layered.Size() != before;
        for (uint32_t id : m_vDirtyIds)
            relay = relay || id == kLinkLawActiveParam || id == kLinkLawSimulationParam;
    }
    if (m_pSuperPreset && (m_bPresetsChanged || m_bSuperPresetChanged || !m_vDirtyIds.empty()))
        MergeSuperPreset();
    ApplyLinkLaws(relay);
    m_vDirtyIds.clear();
    m_bPresetsChanged = m_bSuperPresetChanged = m_bLinkLawSourcesChanged = false;
}

template <typename Fn>
void PresetHandle::ForEachFinal(Fn fn) const {
    // The overlay is a handful of ids: runs of merged parameters between them
    // are walked by a tight loop.
    const ParameterList& merged = Merged();
    auto m = merged.begin();
    const auto end = merged.end();
    for (const auto& o : m_overlay) {
        for (; m != end && m->m_nId < o.m_nId; ++m)
            fn(m->m_nId, m->m_dValue);
        if (m != end && m->m_nId == o.m_nId)
            ++m;
        fn(o.m_nId, o.m_dValue);
    }
    for (; m != end; ++m)
        fn(m->m_nId, m->m_dValue);
}

bool PresetHandle::FindFinal(uint32_t id, double& value) const {
    return m_overlay.Get(id, value) || Merged().Get(id, value);
}

bool PresetHandle::GetParameter(uint32_t id, double& value) {
    Recalculate();
    return FindFinal(id, value);
}

bool PresetHandle::GetParameterArray(const std::vector<uint32_t>& ids, std::vector<double>& values,
                                     bool requireAll) {
    ZPLOGD("%s om %u sm %u subTypeMask 0x%x", "GetParameterArray", m_om, m_sm, m_subTypeMask);
    Recalculate();
    values.resize(ids.size());
    size_t found = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!FindFinal(ids[i], values[i])) {
            auto at =
                std::lower_bound(m_vReportedMissing.begin(), m_vReportedMissing.end(), ids[i]);
            if ((at == m_vReportedMissing.end() || *at != ids[i]) &&
                m_vReportedMissing.size() < kMaxReportedMissing) {
                m_vReportedMissing.insert(at, ids[i]);
                ZPLOGW("GetParameterArray: Could not find parameter %u", ids[i]);
            }
            continue;
        }
        ++found;
    }
    const bool ret = requireAll ? found == ids.size() : found > 0;
    ZPLOGD("GetParameterArray ret %s", ret ? "True" : "False");
    return ret;
}

bool PresetHandle::GetAllParameters(std::vector<uint32_t>& ids, std::vector<double>& values) {
    Recalculate();
    ids.resize(m_nFinalCount);
    values.resize(m_nFinalCount);
    size_t i = 0;
    ForEachFinal([&](uint32_t id, double value) {
        ids[i] = id;
        values[i++] = value;
    });
    return true;
}

ParameterMap PresetHandle::GetParameters() {
    Recalculate();
    ParameterMap out;
    ForEachFinal([&out](uint32_t id, double value) { out.emplace_hint(out.end(), id, value); });
    return out;
}

ParameterMap PresetHandle::GetMergedParameters() {
    Recalculate();
    ParameterMap out;
    for (const auto& e : Merged())
        out.emplace_hint(out.end(), e.m_nId, e.m_dValue);
    return out;
}

size_t PresetHandle::GetParameterCount() {
    Recalculate();
    return m_nFinalCount;
}

bool PresetHandle::HasParameter(uint32_t id) {
    Recalculate();
    return m_overlay.Has(id) || Merged().Has(id);
}

bool PresetHandle::GetChunk(uint32_t index, std::vector<uint8_t>& bytes) {
    if (index != ZAAC_LINKLAWS) {
        ZPLOGE("support index as ZAAC_LINKLAWS only");
        return false;
    }
    Recalculate();
    bytes.clear();
    if (MergedEntries().empty())
        return true;
    if (!m_pLinkLawSerializer->Serialize(MergedEntries())) {
        ZPLOGE("serialize LinkLaws fail");
        return false;
    }
    const uint8_t* p = m_pLinkLawSerializer->GetBuffer();
    bytes.assign(p, p + m_pLinkLawSerializer->GetSize());
    return true;
}

void PresetHandle::Dump() const {
    ZPLOGI("PresetHandle om %u sm %u supported subtype mask 0x%x subtype mask 0x%x", m_om, m_sm,
           m_nSupportedMask, m_subTypeMask);
}

std::map<uint32_t, uint32_t> PresetHandle::GetLinkLawMasterToSource() {
    Recalculate();
    return m_pLinkLaws->GetMasterToSource();
}

bool PresetHandle::SetLinkLawValue(uint32_t index, double value) {
    ZPLOGD("PresetHandle::SetLinkLawValue %u %lf", index, value);
    const bool ok = m_pLinkLaws->SetSourceValue(index, value);
    m_bLinkLawSourcesChanged = true;
    // The active flag lives in the merged parameters, which must be current.
    Recalculate();
    if (FlagSet(kLinkLawActiveParam))
        NotifyListenerChanged();
    return ok;
}

bool PresetHandle::ClearLinkLawSource(uint32_t index) {
    ZPLOGD("PresetHandle::ClearLinkLawSource %u", index);
    m_pLinkLaws->ClearSource(index);
    m_bLinkLawSourcesChanged = true;
    NotifyListenerChanged();
    return true;
}

std::map<uint32_t, double> PresetHandle::GetLinkLawSources() const {
    return m_pLinkLaws->GetSources();
}

bool PresetHandle::IsLinkLawSimulation() {
    Recalculate();
    double v = 0;
    if (Merged().Get(kLinkLawSimulationParam, v))
        return v != 0;
    return m_pLinkLaws->IsSimulation();
}

std::vector<CLinkLawEntry> PresetHandle::GetLinkLawEntries() {
    Recalculate();
    return m_pLinkLaws->GetEntries();
}

void PresetHandle::SetSuperPreset(const std::shared_ptr<ISuperPresetSource>& source) {
    if (!source || source == m_pSuperPreset)
        return;
    if (m_pSuperPreset)
        m_pSuperPreset->RemoveListener(m_pRelay);
    m_pSuperPreset = source;
    m_pSuperPreset->AddListener(m_pRelay);
    // Merged even when empty (the merged view now includes it); only a source
    // with contents changes the result, so only that one is told.
    m_bSuperPresetChanged = true;
    if (!m_pSuperPreset->IsEmpty())
        NotifyListenerChanged();
}

}  // namespace OrvexFX
