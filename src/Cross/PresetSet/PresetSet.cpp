#include "Cross/PresetSet/PresetSet.h"

#include <algorithm>
#include <functional>

#include "Log/OrvexLog.h"

namespace OrvexFX {

namespace {
bool Shares(uint32_t a, uint32_t b) {
    return (a & b) != 0;
}
const char* TrueFalse(bool b) {
    return b ? "true" : "false";
}
}  // namespace

PresetSet::PresetSet(const PresetMap& systemPresets, const PresetMap& userPresets,
                     std::shared_ptr<IPresetHandleFactory> presetHandleFactory,
                     std::shared_ptr<IPresetFactory> presetFactory)
    : m_mapSystemPresets(systemPresets),
      m_mapUserPresetsInput(userPresets),
      m_pPresetHandleFactory(presetHandleFactory ? std::move(presetHandleFactory)
                                                 : std::make_shared<PresetHandleFactory>()),
      m_pPresetFactory(presetFactory ? std::move(presetFactory)
                                     : std::make_shared<PresetFactory>()) {
    InitPresetSet();
}

void PresetSet::InitPresetSet() {
    if (m_mapSystemPresets.empty())
        return;
    for (const auto& kv : m_mapSystemPresets) {
        const OmSmSubtypeMask& key = kv.first;
        const auto& system = kv.second;
        std::shared_ptr<IPreset> user;
        auto input = m_mapUserPresetsInput.find(key);
        if (input != m_mapUserPresetsInput.end() && input->second) {
            user = input->second->Clone();
        } else {
            user = m_pPresetFactory->Create(key.m_nOutputMode, key.m_nSoundMode, key.m_nSubtypeMask,
                                            system->GetName(), system->GetRemarks(),
                                            system->GetFlags(), system->GetPriority(), true);
        }
        const OmSm pair = key.Pair();
        auto old = m_mapUserPresets.find(key);
        if (old != m_mapUserPresets.end()) {
            m_mapUserPresetsByOmSm[pair].erase(old->second);
            m_mapUserPresetsByOm[key.m_nOutputMode].erase(old->second);
            m_mapUserPresetsBySm[key.m_nSoundMode].erase(old->second);
        }
        m_mapUserPresets[key] = user;
        m_mapSystemPresetsByOmSm[pair].insert(system);
        m_mapUserPresetsByOmSm[pair].insert(user);
        m_mapUserPresetsByOm[key.m_nOutputMode].insert(user);
        m_mapUserPresetsBySm[key.m_nSoundMode].insert(user);
        m_mapSupportedMasks[pair] |= key.m_nSubtypeMask;
        m_setOutputModes.insert(key.m_nOutputMode);
        m_setSoundModes.insert(key.m_nSoundMode);
        m_setOmSm.insert(pair);
    }
    m_bLoaded = true;
}

void PresetSet::SetPresets(const PresetMap& systemPresets, bool isSystemPresetValid,
                           const PresetMap& userPresets, bool isUserPresetValid) {
    ZPLOG_ENTER();
    ZPLOGD("SetPresets() isSystemPresetValid = %s isUserPresetValid = %s",
           TrueFalse(isSystemPresetValid), TrueFalse(isUserPresetValid));
    if (isSystemPresetValid) {
        ClearAll();
        m_mapSystemPresets = systemPresets;
    }
    if (isUserPresetValid) {
        ClearUserPresetsWithoutNotification();
        m_mapUserPresetsInput = userPresets;
    }
    InitPresetSet();
    NotifyPresetHandlesChanged(m_setOmSm, 0);
}

void PresetSet::ClearAll() {
    m_bLoaded = false;
    ClearSystemPresetsWithoutNotification();
    ClearUserPresetsWithoutNotification();
}

void PresetSet::ClearSystemPresetsWithoutNotification() {
    m_mapSystemPresets.clear();
    m_mapSystemPresetsByOmSm.clear();
    m_mapSupportedMasks.clear();
    m_setOutputModes.clear();
    m_setSoundModes.clear();
    m_setOmSm.clear();
}

void PresetSet::ClearUserPresetsWithoutNotification() {
    m_mapUserPresets.clear();
    m_mapUserPresetsByOmSm.clear();
    m_mapUserPresetsByOm.clear();
    m_mapUserPresetsBySm.clear();
    m_mapEnabledMasks.clear();
}

void PresetSet::ClearUserPresets() {
    ZPLOG_ENTER();
    // The user twins are emptied in place rather than dropped: every system
    // preset keeps a user preset (so later changes and new handles work), and
    // live handles, which share these objects, stop showing the old changes at
    // once. The file's user input is forgotten as well, so a later reload of
    // the system presets alone does not bring the cleared changes back.
    for (auto& kv : m_mapUserPresets) {
        kv.second->ClearChunk(ZAAC_LINKLAWS);
        kv.second->ClearAll();
    }
    m_mapUserPresetsInput.clear();
    m_mapEnabledMasks.clear();
    for (const auto& pair : m_setOmSm)
        SetPresetHandlesSubtypeMasks(pair);
    NotifyPresetHandlesChanged(m_setOmSm, 0);
}

ConstPresetSet PresetSet::GetSystemPresets() const {
    ConstPresetSet out;
    for (const auto& kv : m_mapSystemPresets)
        out.insert(kv.second);
    return out;
}

ConstPresetSet PresetSet::GetUserPresets() const {
    ConstPresetSet out;
    for (const auto& kv : m_mapUserPresets)
        out.insert(kv.second);
    return out;
}

std::shared_ptr<const IPreset> PresetSet::GetSystemPreset(uint32_t om, uint32_t sm,
                                                          uint32_t mask) const {
    ZPLOGD("%s %u %u %u", "GetSystemPreset", om, sm, mask);
    auto it = m_mapSystemPresets.find({om, sm, mask});
    return it == m_mapSystemPresets.end() ? nullptr : it->second;
}

std::shared_ptr<IPreset> PresetSet::GetUserPreset(uint32_t om, uint32_t sm, uint32_t mask) const {
    auto it = m_mapUserPresets.find({om, sm, mask});
    return it == m_mapUserPresets.end() ? nullptr : it->second;
}

std::set<OmSm> PresetSet::Targets(int om, int sm) const {
    std::set<OmSm> out;
    if ((om < 0 && om != MODE_ALL) || (sm < 0 && sm != MODE_ALL))
        return out;
    if (om == MODE_ALL && sm == MODE_ALL)
        return m_setOmSm;
    if (om == MODE_ALL) {
        for (uint32_t o : m_setOutputModes)
            out.insert({o, static_cast<uint32_t>(sm)});
    } else if (sm == MODE_ALL) {
        for (uint32_t s : m_setSoundModes)
            out.insert({static_cast<uint32_t>(om), s});
    } else {
        out.insert({static_cast<uint32_t>(om), static_cast<uint32_t>(sm)});
    }
    return out;
}

template <typename Fn>
bool PresetSet::ForEachTarget(int om, int sm, SubtypeMasks masks, SubtypeMasks notifyMasks,
                              Fn step) {
    // A failed pair does not undo the pairs that succeeded.
    const std::set<OmSm> targets = Targets(om, sm);
    bool any = false;
    for (const auto& pair : targets)
        any = step(pair) || any;
    if (!any) {
        ZPLOGE("no valid om %d sm %d subtypeMasks 0x%u", om, sm, masks);
        return false;
    }
    NotifyPresetHandlesChanged(targets, notifyMasks);
    return true;
}

bool PresetSet::SetParameter(uint32_t id, double value, int om, int sm, SubtypeMasks masks,
                             bool add) {
    ZPLOG_ENTER();
    return SetParameterArray(ParameterMap{{id, value}}, om, sm, masks, add);
}

bool PresetSet::SetParameterArray(const std::vector<uint32_t>& ids,
                                  const std::vector<double>& values, int om, int sm,
                                  SubtypeMasks masks, bool add) {
    ZPLOG_ENTER();
    // Extra entries of the longer vector have no partner and are ignored.
    ParameterMap map;
    const size_t n = std::min(ids.size(), values.size());
    for (size_t i = 0; i < n; ++i)
        map[ids[i]] = values[i];
    return SetParameterArray(map, om, sm, masks, add);
}

bool PresetSet::SetParameterArray(const ParameterMap& parameters, int om, int sm,
                                  SubtypeMasks masks, bool add) {
    ZPLOG_ENTER();
    return ForEachTarget(om, sm, masks, add ? 0 : masks, [&](const OmSm& pair) {
        return SetParameterArrayForPair(parameters, pair, masks, add);
    });
}

bool PresetSet::SetParameterArrayForPair(const ParameterMap& parameters, const OmSm& pair,
                                         SubtypeMasks masks, bool add) {
    ZPLOGV("SetParameterArray om %u sm %u subTypeMask 0x%x", pair.m_nOutputMode, pair.m_nSoundMode,
           masks);
    if (!IsSupported(pair.m_nOutputMode, pair.m_nSoundMode)) {
        ZPLOGE("invalid outputMode %u soundMode %u", pair.m_nOutputMode, pair.m_nSoundMode);
        return false;
    }
    // A pair without a base preset cannot take base-preset changes; that pair fails.
    auto base = GetUserPreset(pair.m_nOutputMode, pair.m_nSoundMode, 0);
    if (masks == 0) {
        if (!base) {
            ZPLOGE("no base preset for om %u sm %u", pair.m_nOutputMode, pair.m_nSoundMode);
            return false;
        }
        base->SetParameters(parameters);
        return true;
    }
    ZPLOGD("%s om %u sm %u subTypeMask 0x%x addNonexistingParamsInSubPresetToBasePreset %s",
           "SetParameterArraySubPreset", pair.m_nOutputMode, pair.m_nSoundMode, masks,
           add ? "yes" : "no");
    if (!add) {
        bool any = false;
        for (const auto& user : m_mapUserPresetsByOmSm[pair]) {
            if (Shares(user->GetSubtypeMask(), masks)) {
                user->SetParameters(parameters);
                any = true;
            }
        }
        return any;
    }
    ParameterMap remaining = parameters;
    for (const auto& system : m_mapSystemPresetsByOmSm[pair]) {
        if (!Shares(system->GetSubtypeMask(), masks))
            continue;
        auto user = GetUserPreset(pair.m_nOutputMode, pair.m_nSoundMode, system->GetSubtypeMask());
        if (!user)
            continue;
        for (const auto& kv : parameters) {
            if (system->HasParameter(kv.first)) {
                user->SetParameter(kv.first, kv.second);
                remaining.erase(kv.first);
            }
        }
    }
    if (!remaining.empty()) {
        if (!base) {
            ZPLOGE("no base preset for om %u sm %u", pair.m_nOutputMode, pair.m_nSoundMode);
            return false;
        }
        base->SetParameters(remaining);
    }
    return true;
}

bool PresetSet::SetChunk(uint32_t id, const std::vector<uint8_t>& bytes, int om, int sm,
                         SubtypeMasks masks) {
    ZPLOG_ENTER();
    return ForEachTarget(om, sm, masks, masks,
                         [&](const OmSm& pair) { return SetChunkForPair(id, bytes, pair, masks); });
}

bool PresetSet::ForEachUserPresetOfPair(const OmSm& pair, SubtypeMasks masks, bool includeBase,
                                        const std::function<void(IPreset&)>& fn) {
    if (!IsSupported(pair.m_nOutputMode, pair.m_nSoundMode)) {
        ZPLOGE("invalid outputMode %u soundMode %u", pair.m_nOutputMode, pair.m_nSoundMode);
        return false;
    }
    auto it = m_mapUserPresetsByOmSm.find(pair);
    if (it == m_mapUserPresetsByOmSm.end() || it->second.empty())
        return false;
    bool any = false;
    for (const auto& user : it->second) {
        const uint32_t m = user->GetSubtypeMask();
        if (Shares(m, masks) || (m == 0 && includeBase)) {
            fn(*user);
            any = true;
        }
    }
    return any;
}

bool PresetSet::SetChunkForPair(uint32_t id, const std::vector<uint8_t>& bytes, const OmSm& pair,
                                SubtypeMasks masks) {
    return ForEachUserPresetOfPair(pair, masks, masks == 0,
                                   [&](IPreset& user) { user.SetChunk(id, bytes); });
}

bool PresetSet::ClearParameter(uint32_t id, int om, int sm, SubtypeMasks masks, bool add) {
    ZPLOG_ENTER();
    return ClearParameterArray(std::vector<uint32_t>{id}, om, sm, masks, add);
}

bool PresetSet::ClearParameterArray(const std::vector<uint32_t>& ids, int om, int sm,
                                    SubtypeMasks masks, bool add) {
    ZPLOG_ENTER();
    return ForEachTarget(om, sm, masks, add ? 0 : masks, [&](const OmSm& pair) {
        return ClearParameterArrayForPair(ids, pair, masks, add);
    });
}

bool PresetSet::ClearParameterArrayForPair(const std::vector<uint32_t>& ids, const OmSm& pair,
                                           SubtypeMasks masks, bool add) {
    return ForEachUserPresetOfPair(pair, masks, masks == 0 || add,
                                   [&](IPreset& user) { user.ClearParameters(ids); });
}

std::shared_ptr<IPresetHandle> PresetSet::RequestPresetHandle(uint32_t om, uint32_t sm) {
    ZPLOG_ENTER();
    ZPLOGD("RequestPresetHandle %u %u", om, sm);
    const OmSm pair{om, sm};
    auto sys = m_mapSystemPresetsByOmSm.find(pair);
    if (sys == m_mapSystemPresetsByOmSm.end() || sys->second.empty()) {
        ZPLOGE("unsupported om %u sm %u", om, sm);
        return nullptr;
    }
    auto handle = m_pPresetHandleFactory->Create(om, sm, GetSupportedSubtypeMasks(om, sm),
                                                 sys->second, m_mapUserPresetsByOmSm[pair]);
    if (!handle)
        return nullptr;
    PurgeExpired();
    m_mapHandlesByOmSm[pair].push_back(handle);
    m_mapHandlesByOm[om].push_back(handle);
    m_mapHandlesBySm[sm].push_back(handle);
    handle->SetSubtypeMask(GetEnabledSubtypeMasks(om, sm));
    return handle;
}

void PresetSet::PurgeExpired() {
    auto purge = [](auto& registry) {
        for (auto it = registry.begin(); it != registry.end();) {
            auto& list = it->second;
            list.erase(
                std::remove_if(list.begin(), list.end(),
                               [](const std::weak_ptr<IPresetHandle>& w) { return w.expired(); }),
                list.end());
            it = list.empty() ? registry.erase(it) : std::next(it);
        }
    };
    purge(m_mapHandlesByOmSm);
    purge(m_mapHandlesByOm);
    purge(m_mapHandlesBySm);
}

template <typename Fn>
void PresetSet::ForEachLiveHandle(const OmSm& pair, Fn fn) {
    auto it = m_mapHandlesByOmSm.find(pair);
    if (it == m_mapHandlesByOmSm.end())
        return;
    // Copy first: a listener may request or drop handles while being told.
    const HandleList handles = it->second;
    bool expired = false;
    for (const auto& weak : handles) {
        if (auto h = weak.lock()) {
            fn(*h);
        } else {
            expired = true;
        }
    }
    if (expired)
        PurgeExpired();
}

void PresetSet::NotifyPresetHandlesChanged(const std::set<OmSm>& pairs, SubtypeMasks masks) {
    for (const auto& pair : pairs) {
        ForEachLiveHandle(pair, [masks](IPresetHandle& h) { h.NotifyChanged(masks); });
    }
}

void PresetSet::SetPresetHandlesSubtypeMasks(const OmSm& pair) {
    ZPLOGD(" SetPresetHandlesSubtypeMasks om = %d, sm = %d", pair.m_nOutputMode, pair.m_nSoundMode);
    const uint32_t mask = GetEnabledSubtypeMasks(pair.m_nOutputMode, pair.m_nSoundMode);
    ForEachLiveHandle(pair, [mask](IPresetHandle& h) { h.SetSubtypeMask(mask); });
}

bool PresetSet::SetSubtypeMasksEx(int om, int sm, SubtypeMasks disable, SubtypeMasks enable) {
    ZPLOG_ENTER();
    ZPLOGD("SetSubtypeMasksEx om [%d] sm [%d] tag disable [0x%08x] tag enable [0x%08x]", om, sm,
           disable, enable);
    const std::set<OmSm> targets = Targets(om, sm);
    if (targets.empty()) {
        ZPLOGE("Not support om = %d or sm = %d", om, sm);
        return false;
    }
    for (const auto& pair : targets) {
        uint32_t& enabled = m_mapEnabledMasks[pair];
        enabled = GetFinalEnabledSubtypeMasks(
            GetSupportedSubtypeMasks(pair.m_nOutputMode, pair.m_nSoundMode), enabled, disable,
            enable);
        SetPresetHandlesSubtypeMasks(pair);
    }
    return true;
}

bool PresetSet::IsSupported(uint32_t om, uint32_t sm) const {
    return m_setOmSm.count({om, sm}) != 0;
}

bool PresetSet::IsDefaultSoundMode(uint32_t om, uint32_t sm) const {
    auto it = m_mapSystemPresets.find({om, sm, 0});
    return it != m_mapSystemPresets.end() && (it->second->GetFlags() & 1) != 0;
}

void PresetSet::Dump() const {
    ZPLOGI("---------------------------- User modifications:");
    for (const auto& kv : m_mapUserPresets)
        kv.second->Dump();
}

bool PresetSet::DumpPresets(uint32_t om, uint32_t sm) const {
    if (!IsSupported(om, sm)) {
        ZPLOGE("invalid outputMode %u soundMode %u", om, sm);
        return false;
    }
    for (const auto& kv : m_mapSystemPresets) {
        if (kv.first.Pair() == OmSm{om, sm})
            kv.second->Dump();
    }
    for (const auto& kv : m_mapUserPresets) {
        if (kv.first.Pair() == OmSm{om, sm})
            kv.second->Dump();
    }
    return true;
}

uint32_t PresetSet::GetSupportedSubtypeMasks(uint32_t om, uint32_t sm) const {
    auto it = m_mapSupportedMasks.find({om, sm});
    return it == m_mapSupportedMasks.end() ? 0 : it->second;
}

uint32_t PresetSet::GetEnabledSubtypeMasks(uint32_t om, uint32_t sm) const {
    auto it = m_mapEnabledMasks.find({om, sm});
    return it == m_mapEnabledMasks.end() ? 0 : it->second;
}

bool PresetSet::GetDefaultParametersArray(const std::vector<uint32_t>& ids, ParameterMap& out,
                                          uint32_t om, uint32_t sm, SubtypeMasks mask,
                                          bool useEnabledMasks, bool requireAll) const {
    ZPLOGD("%s om %u sm %u subTypeMask %u", "GetDefaultParametersArray", om, sm, mask);
    if (!IsSupported(om, sm) || ids.empty())
        return false;
    constexpr size_t kMaxLayers = 33;
    std::vector<uint32_t> masks;
    auto addBits = [&masks](uint32_t m) {
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if (m & (1u << bit))
                masks.push_back(1u << bit);
        }
    };
    if (mask != 0) {
        addBits(mask);
    } else if (useEnabledMasks) {
        addBits(GetEnabledSubtypeMasks(om, sm));
        masks.push_back(0);
    } else {
        masks.push_back(0);
    }
    if (masks.size() > kMaxLayers) {  // cannot happen with 32-bit masks; kept as the guard it is
        ZPLOGE("spvOutPresetVec.m_nLen %d exceeded %d", static_cast<int>(masks.size()),
               static_cast<int>(kMaxLayers));
        masks.resize(kMaxLayers);
    }
    std::vector<std::shared_ptr<const IPreset>> presets;
    for (uint32_t m : masks) {
        auto it = m_mapSystemPresets.find({om, sm, m});
        if (it != m_mapSystemPresets.end())
            presets.push_back(it->second);
    }
    std::sort(presets.begin(), presets.end(), [](const auto& a, const auto& b) {
        if (a->GetPriority() != b->GetPriority())
            return a->GetPriority() < b->GetPriority();
        return a->GetSubtypeMask() < b->GetSubtypeMask();
    });
    size_t found = 0;
    for (uint32_t id : ids) {
        bool has = false;
        for (const auto& p : presets) {
            double v = 0;
            if (p->GetParameter(id, v)) {
                out[id] = v;
                has = true;
            }
        }
        if (has) {
            ++found;
        } else {
            ZPLOGE("Preset_GetParametersArray: Could not find parameter %d", static_cast<int>(id));
        }
    }
    return requireAll ? found == ids.size() : found > 0;
}

bool PresetSet::IsPresetsLoaded() const {
    ZPLOGD("%s: %s", "IsPresetsLoaded", TrueFalse(m_bLoaded));
    return m_bLoaded;
}

}  // namespace OrvexFX
