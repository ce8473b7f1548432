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
    if (masks == 0 || (masks & m_subTypeMask) != 0) {
        m_bPresetsChanged = true;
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
    std::vector<std::shared_ptr<const IPreset>> system, user;
    std::vector<uint32_t> masks{0};
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (m_subTypeMask & (1u << bit))
            masks.push_back(1u << bit);
    }
    for (uint32_t mask : masks) {
        const OmSmSubtypeMask key{m_om, m_sm, mask};
        auto s = m_mapSystemPresets.find(key);
        auto u = m_mapUserPresets.find(key);
        if (s == m_mapSystemPresets.end() || u == m_mapUserPresets.end()) {
            ZPLOGD("PresetHandle om %u sm %u: no layer for mask 0x%x", m_om, m_sm, mask);
            continue;
        }
        system.push_back(s->second);
        user.push_back(u->second);
    }
    auto byPriority = [](const std::shared_ptr<const IPreset>& a,
                         const std::shared_ptr<const IPreset>& b) {
        if (a->GetPriority() != b->GetPriority())
            return a->GetPriority() < b->GetPriority();
        return a->GetSubtypeMask() < b->GetSubtypeMask();
    };
    std::sort(system.begin(), system.end(), byPriority);
    std::sort(user.begin(), user.end(), byPriority);

    m_mapLayeredParameters.clear();
    m_pLinkLaws->ClearEntries();
    for (size_t i = 0; i < system.size(); ++i) {
        for (const auto* p : {system[i].get(), user[i].get()}) {
            const ParameterMap params = p->GetParameters();
            for (const auto& kv : params)
                m_mapLayeredParameters[kv.first] = kv.second;
        }
        m_pLinkLaws->AddEntries(system[i]->GetLinkLawEntries());
        m_pLinkLaws->AddEntries(user[i]->GetLinkLawEntries());
    }
    m_vLayeredEntries = m_pLinkLaws->GetEntries();
}

void PresetHandle::MergeSuperPreset() {
    for (const auto& kv : m_pSuperPreset->GetParameters())
        m_mapMergedParameters[kv.first] = kv.second;
    m_pLinkLaws->ClearEntries();
    m_pLinkLaws->AddEntries(m_vMergedEntries);
    m_pLinkLaws->AddEntries(m_pSuperPreset->GetLinkLawEntries());
    m_vMergedEntries = m_pLinkLaws->GetEntries();
}

bool PresetHandle::FlagSet(uint32_t id) const {
    auto it = m_mapMergedParameters.find(id);
    return it != m_mapMergedParameters.end() && it->second != 0;
}

void PresetHandle::Recalculate() {
    if (!m_bPresetsChanged && !m_bSuperPresetChanged && !m_bLinkLawSourcesChanged)
        return;
    if (m_bPresetsChanged)
        RebuildLayers();
    if (m_bPresetsChanged || m_bSuperPresetChanged) {
        m_mapMergedParameters = m_mapLayeredParameters;
        m_vMergedEntries = m_vLayeredEntries;
        if (m_pSuperPreset)
            MergeSuperPreset();
    }
    m_mapFinalParameters = m_mapMergedParameters;
    const bool active = FlagSet(kLinkLawActiveParam);
    const bool simulation = FlagSet(kLinkLawSimulationParam);
    if (active && !simulation) {
        ZPLOGD("LinkLaws is active");
        for (const auto& kv : m_pLinkLaws->GetSourceParameters())
            m_mapFinalParameters[kv.first] = kv.second;
        for (const auto& kv : m_pLinkLaws->GetTargetValues())
            m_mapFinalParameters[kv.first] = kv.second;
    } else if (active) {
        ZPLOGD("LinkLaws is simulation");
    } else {
        ZPLOGD("LinkLaws is inactive");
    }
    m_bPresetsChanged = m_bSuperPresetChanged = m_bLinkLawSourcesChanged = false;
}

bool PresetHandle::GetParameter(uint32_t id, double& value) {
    Recalculate();
    auto it = m_mapFinalParameters.find(id);
    if (it == m_mapFinalParameters.end())
        return false;
    value = it->second;
    return true;
}

bool PresetHandle::GetParameterArray(const std::vector<uint32_t>& ids, std::vector<double>& values,
                                     bool requireAll) {
    ZPLOGD("%s om %u sm %u subTypeMask 0x%x", "GetParameterArray", m_om, m_sm, m_subTypeMask);
    Recalculate();
    values.resize(ids.size());
    size_t found = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        auto it = m_mapFinalParameters.find(ids[i]);
        if (it == m_mapFinalParameters.end()) {
            ZPLOGW("GetParameterArray: Could not find parameter %u", ids[i]);
            continue;
        }
        values[i] = it->second;
        ++found;
    }
    const bool ret = requireAll ? found == ids.size() : found > 0;
    ZPLOGD("GetParameterArray ret %s", ret ? "True" : "False");
    return ret;
}

bool PresetHandle::GetAllParameters(std::vector<uint32_t>& ids, std::vector<double>& values) {
    Recalculate();
    ids.clear();
    values.clear();
    ids.reserve(m_mapFinalParameters.size());
    values.reserve(m_mapFinalParameters.size());
    for (const auto& kv : m_mapFinalParameters) {
        ids.push_back(kv.first);
        values.push_back(kv.second);
    }
    return true;
}

ParameterMap PresetHandle::GetParameters() {
    Recalculate();
    return m_mapFinalParameters;
}

ParameterMap PresetHandle::GetMergedParameters() {
    Recalculate();
    return m_mapMergedParameters;
}

size_t PresetHandle::GetParameterCount() {
    Recalculate();
    return m_mapFinalParameters.size();
}

bool PresetHandle::HasParameter(uint32_t id) {
    Recalculate();
    return m_mapFinalParameters.count(id) != 0;
}

bool PresetHandle::GetChunk(uint32_t index, std::vector<uint8_t>& bytes) {
    if (index != ZAAC_LINKLAWS) {
        ZPLOGE("support index as ZAAC_LINKLAWS only");
        return false;
    }
    Recalculate();
    bytes.clear();
    if (m_vMergedEntries.empty())
        return true;
    if (!m_pLinkLawSerializer->Serialize(m_vMergedEntries)) {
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
    auto it = m_mapMergedParameters.find(kLinkLawSimulationParam);
    if (it != m_mapMergedParameters.end())
        return it->second != 0;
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
    if (!m_pSuperPreset->IsEmpty()) {
        m_bSuperPresetChanged = true;
        NotifyListenerChanged();
    }
}

}  // namespace OrvexFX
