/*
 * Keeps a set of system presets, which stay constant, beside one changeable user preset per system
 * preset, and hands out handles that show the merged result for a pair of output and sound mode. A
 * load rebuilds the lookup maps from the two input maps in InitPresetSet. A change picks its
 * target pairs, edits the user presets of each and then notifies the pair lists and live handles
 * under one serial. Handles are held weakly, so registrations of dropped or renewed ones are swept
 * out now and then. A new load can be built in a separate target set and swapped in, after which
 * the load listeners fetch new handles. Listeners may call back into the set while being told,
 * which is why buffers, walks and purges keep depth counters.
 */
#include "Cross/PresetSet/PresetSet.h"

#include <algorithm>
#include <functional>
#include <typeinfo>

#include "Cross/PresetSet/Preset.h"
#include "Cross/PresetSet/PresetUtils.h"
#include "Log/OrvexLog.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

// Lends the work buffers for one change. The outermost scope gets the set's own buffers, whose
// capacity is reused from change to change. A scope opened while another is alive, as when a
// listener sets a parameter while being told of a change, gets its local ones, because the outer
// change is still reading its targets and ids.
class PresetSet::ScratchScope {
  public:
    // The depth is tested before it is raised: the first scope sees 0 and takes m_scratch, a
    // nested one sees 1 or more and takes m_local.
    explicit ScratchScope(PresetSet& set)
        : m_set(set), m_p(set.m_nScratchDepth++ == 0 ? &set.m_scratch : &m_local) {}
    ~ScratchScope() { --m_set.m_nScratchDepth; }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;
    Scratch& Get() { return *m_p; }

  private:
    PresetSet& m_set;
    Scratch m_local;
    Scratch* m_p;
};

namespace {
// A base preset has mask 0 and so shares a bit with nothing; callers that mean the base have to
// ask for it separately.
bool Shares(uint32_t a, uint32_t b) {
    return (a & b) != 0;
}
}  // namespace

// Null factories are replaced by the library's own. With no system presets given, InitPresetSet
// returns at once and the set stays unloaded until SetPresets or TakeLoaded fills it.
PresetSet::PresetSet(const PresetMap& systemPresets, const PresetMap& userPresets,
                     std::shared_ptr<IPresetHandleFactory> presetHandleFactory,
                     std::shared_ptr<IPresetFactory> presetFactory)
    : m_pSystemPresets(std::make_shared<const PresetMap>(systemPresets)),
      m_pUserPresetsInput(std::make_shared<const PresetMap>(userPresets)),
      m_pPresetHandleFactory(presetHandleFactory ? std::move(presetHandleFactory)
                                                 : std::make_shared<PresetHandleFactory>()),
      m_pPresetFactory(presetFactory ? std::move(presetFactory)
                                     : std::make_shared<PresetFactory>()) {
    // Any factory derived from PresetHandleFactory can make handles over a shared list. Renewing a
    // handle bypasses the factory's Create, so it is allowed only for exactly that class: a
    // derived factory may make something else.
    m_pSharingFactory = dynamic_cast<PresetHandleFactory*>(m_pPresetHandleFactory.get());
    m_bRenewsHandles =
        m_pSharingFactory != nullptr && typeid(*m_pSharingFactory) == typeid(PresetHandleFactory);
    InitPresetSet();
}

// Builds everything derived from the two input maps. The system presets decide which keys exist:
// each gets a user twin, and a user preset whose key has no system preset is left out. It may run
// again over filled maps, as after a load of user presets alone; the system indexes then receive
// the same entries once more, which changes nothing.
void PresetSet::InitPresetSet() {
    if (m_pSystemPresets->empty())
        return;
    ForgetPairLists();
    for (const auto& kv : *m_pSystemPresets) {
        const OmSmSubtypeMask& key = kv.first;
        const auto& system = kv.second;
        std::shared_ptr<IPreset> user;
        auto input = m_pUserPresetsInput->find(key);
        if (input != m_pUserPresetsInput->end() && input->second) {
            // The twin is a clone, so run-time changes never reach the input map, which may be
            // shared with a load target and is cloned again at a later load.
            user = input->second->Clone();
        } else {
            // Without user input the twin starts with no changes of its own and takes name,
            // remarks, flags and priority from the system preset.
            user = m_pPresetFactory->Create(key.m_nOutputMode, key.m_nSoundMode, key.m_nSubtypeMask,
                                            system->GetName(), system->GetRemarks(),
                                            system->GetFlags(), system->GetPriority(), true);
        }
        const OmSm pair = key.Pair();
        // The indexes hold preset pointers, not keys. Without removing the old twin first, it
        // would stay in them beside the new one and keep receiving and showing changes.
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
        // The masks of a pair's presets are combined: presets with masks 0, 1 and 4 give a
        // supported mask of 5.
        m_mapSupportedMasks[pair] |= key.m_nSubtypeMask;
        m_setOutputModes.insert(key.m_nOutputMode);
        m_setSoundModes.insert(key.m_nSoundMode);
        m_setOmSm.insert(pair);
    }
    m_bLoaded = true;
}

// Replaces the inputs that are marked valid and rebuilds. New system presets also drop the user
// twins, but not the user input, so the twins are cloned again from the last user input. New user
// presets leave the system side in place. In each case the twins are made anew, so earlier
// run-time changes are gone afterwards.
void PresetSet::SetPresets(const PresetMap& systemPresets, bool isSystemPresetValid,
                           const PresetMap& userPresets, bool isUserPresetValid) {
    ZPLOG_ENTER();
    ZPLOGD("SetPresets() isSystemPresetValid = %s isUserPresetValid = %s",
           BoolToLowerString(isSystemPresetValid), BoolToLowerString(isUserPresetValid));
    if (isSystemPresetValid) {
        ClearAll();
        m_pSystemPresets = std::make_shared<const PresetMap>(systemPresets);
    }
    if (isUserPresetValid) {
        ClearUserPresetsWithoutNotification();
        m_pUserPresetsInput = std::make_shared<const PresetMap>(userPresets);
    }
    InitPresetSet();
    // Mask 0 without an id list stands for a change of unknown extent, so no handle may patch
    // single values.
    NotifyPresetHandlesChanged(std::vector<OmSm>(m_setOmSm.begin(), m_setOmSm.end()), 0);
}

// The loaded flag comes back only when InitPresetSet finds system presets; loading an empty system
// map therefore leaves the set unloaded.
void PresetSet::ClearAll() {
    m_bLoaded = false;
    ClearSystemPresetsWithoutNotification();
    ClearUserPresetsWithoutNotification();
}

void PresetSet::ClearSystemPresetsWithoutNotification() {
    ForgetPairLists();
    // A new empty map is put in place instead of clearing the old one: the old one is const and
    // may be shared with a load target that still reads it.
    m_pSystemPresets = std::make_shared<const PresetMap>();
    m_mapSystemPresetsByOmSm.clear();
    m_mapSupportedMasks.clear();
    m_setOutputModes.clear();
    m_setSoundModes.clear();
    m_setOmSm.clear();
}

// Leaves m_pUserPresetsInput alone, since SetPresets rebuilds the twins from it. The enabled masks
// go as well, so after a load no sub preset is enabled until SetSubtypeMasksEx is called again.
void PresetSet::ClearUserPresetsWithoutNotification() {
    ForgetPairLists();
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
    // once. The user input of the last load is kept: a later reload of the
    // system presets alone rebuilds the user presets from it, as it does after
    // any other run-time change.
    for (auto& kv : m_mapUserPresets) {
        kv.second->ClearChunk(ZAAC_LINKLAWS);
        kv.second->ClearAll();
    }
    // Has to come before the handles are told below, because SetPresetHandlesSubtypeMasks reads
    // the mask from this map and finds 0 once it is empty.
    m_mapEnabledMasks.clear();
    // A copy, so that both walks cover the same pairs even if a call into a handle leads to a load
    // that replaces m_setOmSm.
    const std::vector<OmSm> pairs(m_setOmSm.begin(), m_setOmSm.end());
    for (const auto& pair : pairs)
        SetPresetHandlesSubtypeMasks(pair);
    NotifyPresetHandlesChanged(pairs, 0);
}

ConstPresetSet PresetSet::GetSystemPresets() const {
    ConstPresetSet out;
    for (const auto& kv : *m_pSystemPresets)
        out.insert(kv.second);
    return out;
}

// The returned set is a snapshot of which presets exist, not of their content: it points at the
// live twins, so later changes show through it.
ConstPresetSet PresetSet::GetUserPresets() const {
    ConstPresetSet out;
    for (const auto& kv : m_mapUserPresets)
        out.insert(kv.second);
    return out;
}

// The key must match exactly; mask bits are not taken apart. With presets of masks 1 and 4, asking
// for 5 finds nothing, and 0 asks for the base preset.
std::shared_ptr<const IPreset> PresetSet::GetSystemPreset(uint32_t om, uint32_t sm,
                                                          uint32_t mask) const {
    ZPLOGD("%s %u %u %u", "GetSystemPreset", om, sm, mask);
    auto it = m_pSystemPresets->find({om, sm, mask});
    return it == m_pSystemPresets->end() ? nullptr : it->second;
}

std::shared_ptr<IPreset> PresetSet::GetUserPreset(uint32_t om, uint32_t sm, uint32_t mask) const {
    auto it = m_mapUserPresets.find({om, sm, mask});
    return it == m_mapUserPresets.end() ? nullptr : it->second;
}

// Turns the mode arguments into pairs, with MODE_ALL as a wildcard; another negative mode gives no
// pair. With one wildcard the fixed mode is joined to every known mode of the other kind, so pairs
// may come out that no preset covers: with (1,10) and (2,20) loaded, any output mode with sound
// mode 10 gives (1,10) and (2,10). The steps that edit a pair therefore check IsSupported
// themselves.
void PresetSet::CollectTargets(int om, int sm, std::vector<OmSm>& out) const {
    out.clear();
    if ((om < 0 && om != MODE_ALL) || (sm < 0 && sm != MODE_ALL))
        return;
    if (om == MODE_ALL && sm == MODE_ALL) {
        out.assign(m_setOmSm.begin(), m_setOmSm.end());
    } else if (om == MODE_ALL) {
        for (uint32_t o : m_setOutputModes)
            out.push_back({o, static_cast<uint32_t>(sm)});
    } else if (sm == MODE_ALL) {
        for (uint32_t s : m_setSoundModes)
            out.push_back({static_cast<uint32_t>(om), s});
    } else {
        out.push_back({static_cast<uint32_t>(om), static_cast<uint32_t>(sm)});
    }
}

std::set<OmSm> PresetSet::Targets(int om, int sm) const {
    std::vector<OmSm> pairs;
    CollectTargets(om, sm, pairs);
    return std::set<OmSm>(pairs.begin(), pairs.end());
}

// Runs `step` on each target pair, then sends one notification for all of them. It succeeds when
// at least one pair did; if none did, nobody is notified. `ids` may point into `s`, so the buffers
// must stay untouched until the notification returns, which ScratchScope ensures for nested
// changes.
template <typename Fn>
bool PresetSet::ForEachTarget(Scratch& s, int om, int sm, SubtypeMasks masks,
                              SubtypeMasks notifyMasks, const std::vector<uint32_t>* ids, Fn step) {
    // A failed pair does not undo the pairs that succeeded. The generated
    // pairs are unique and ascending, as a set of them would be.
    CollectTargets(om, sm, s.targets);
    bool any = false;
    // The step stands first in the expression so that it runs for each pair; the other way round,
    // the first success would skip the rest.
    for (const auto& pair : s.targets)
        any = step(pair) || any;
    if (!any) {
        ZPLOGE("no valid om %d sm %d subtypeMasks 0x%u", om, sm, masks);
        return false;
    }
    NotifyPresetHandlesChanged(s.targets, notifyMasks, ids);
    return true;
}

// Fills s.ids and s.values with strictly ascending ids. Input already in that order is copied
// directly. Otherwise it is merged: ids 7, 3, 7 with values 1, 2, 5 become 3 with 2 and 7 with 5.
// A repeated id counts as out of order because the test is strict.
void PresetSet::SetChange(Scratch& s, const uint32_t* ids, const double* values, size_t n) {
    bool ascending = true;
    for (size_t i = 1; i < n && ascending; ++i)
        ascending = ids[i - 1] < ids[i];
    if (ascending) {
        s.ids.assign(ids, ids + n);
        s.values.assign(values, values + n);
        return;
    }
    // Sorted, and a repeated id keeps the later value.
    s.sorter.Clear();
    s.sorter.Merge(ids, values, n);
    s.ids.clear();
    s.values.clear();
    for (const auto& e : s.sorter) {
        s.ids.push_back(e.m_nId);
        s.values.push_back(e.m_dValue);
    }
}

bool PresetSet::SetParameter(uint32_t id, double value, int om, int sm, SubtypeMasks masks,
                             bool add) {
    ZPLOG_ENTER();
    ScratchScope scope(*this);
    SetChange(scope.Get(), &id, &value, 1);
    return ApplyParameterChange(scope.Get(), om, sm, masks, add);
}

bool PresetSet::SetParameterArray(const std::vector<uint32_t>& ids,
                                  const std::vector<double>& values, int om, int sm,
                                  SubtypeMasks masks, bool add) {
    ZPLOG_ENTER();
    // Extra entries of the longer vector have no partner and are ignored.
    ScratchScope scope(*this);
    // With three ids and two values, the first two ids are set.
    SetChange(scope.Get(), ids.data(), values.data(), std::min(ids.size(), values.size()));
    return ApplyParameterChange(scope.Get(), om, sm, masks, add);
}

bool PresetSet::SetParameterArray(const ParameterMap& parameters, int om, int sm,
                                  SubtypeMasks masks, bool add) {
    ZPLOG_ENTER();
    ScratchScope scope(*this);
    Scratch& s = scope.Get();
    s.ids.clear();
    s.values.clear();
    // Map keys are unique, so no repeated id has to be resolved here and the entries are copied
    // without SetChange.
    for (const auto& kv : parameters) {
        s.ids.push_back(kv.first);
        s.values.push_back(kv.second);
    }
    return ApplyParameterChange(s, om, sm, masks, add);
}

// The shared end of the setters; s.ids and s.values must be filled and equally long. The ids are
// checked before a preset is touched, so a refused change leaves every pair as it was. With `add`,
// values may also land in the base preset, so the handles are told with mask 0 instead of the sub
// preset masks.
bool PresetSet::ApplyParameterChange(Scratch& s, int om, int sm, SubtypeMasks masks, bool add) {
    if (!PresetUtils::ParameterIdsFit(s.ids.data(), s.ids.size()))
        return false;
    // Nothing but these ids changes in any preset: the handles patch them.
    return ForEachTarget(s, om, sm, masks, add ? 0 : masks, &s.ids, [&](const OmSm& pair) {
        return SetParameterArrayForPair(s, pair, masks, add);
    });
}

namespace {
void SetAll(IPreset& preset, const std::vector<uint32_t>& ids, const std::vector<double>& values) {
    if (ids.size() == 1) {
        preset.SetParameter(ids[0], values[0]);
    } else {
        preset.SetParameters(ids, values);
    }
}
}  // namespace

// Applies the change to one pair in one of three ways: mask 0 writes to the base preset, a mask
// without `add` writes everything to each matching sub preset, and a mask with `add` sorts the
// values between sub presets and base. Returning false marks this pair as failed; ForEachTarget
// goes on with the others.
bool PresetSet::SetParameterArrayForPair(Scratch& s, const OmSm& pair, SubtypeMasks masks,
                                         bool add) {
    ZPLOGV("SetParameterArray om %u sm %u subTypeMask 0x%x", pair.m_nOutputMode, pair.m_nSoundMode,
           masks);
    // Also protects the map lookups by [] further down, which would create empty entries for an
    // unsupported pair.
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
        SetAll(*base, s.ids, s.values);
        return true;
    }
    ZPLOGD("%s om %u sm %u subTypeMask 0x%x addNonexistingParamsInSubPresetToBasePreset %s",
           "SetParameterArraySubPreset", pair.m_nOutputMode, pair.m_nSoundMode, masks,
           add ? "yes" : "no");
    // Here each matching sub preset takes all values, whether or not its system twin knows the
    // ids. The pair fails when no sub preset shares a bit with the mask.
    if (!add) {
        bool any = false;
        for (const auto& user : m_mapUserPresetsByOmSm[pair]) {
            if (Shares(user->GetSubtypeMask(), masks)) {
                SetAll(*user, s.ids, s.values);
                any = true;
            }
        }
        return any;
    }
    // A parameter goes to every matching user sub preset whose system twin
    // has it; the ones that none has go to the base.
    std::vector<uint8_t>& taken = s.taken;
    // One flag per entry of s.ids, raised once some sub preset has taken that value.
    taken.assign(s.ids.size(), 0);
    // Example with mask 3 and ids 10, 11, 12: if system preset 1 has id 10 and system preset 2 has
    // 10 and 11, then 10 goes to both user twins, 11 to the second only and 12 to the base. The
    // system presets decide, since a user twin holds just the changes made so far. The base itself
    // is passed over here because its mask is 0.
    for (const auto& system : m_mapSystemPresetsByOmSm[pair]) {
        if (!Shares(system->GetSubtypeMask(), masks))
            continue;
        auto user = GetUserPreset(pair.m_nOutputMode, pair.m_nSoundMode, system->GetSubtypeMask());
        if (!user)
            continue;
        for (size_t i = 0; i < s.ids.size(); ++i) {
            if (system->HasParameter(s.ids[i])) {
                user->SetParameter(s.ids[i], s.values[i]);
                taken[i] = 1;
            }
        }
    }
    s.restIds.clear();
    s.restValues.clear();
    for (size_t i = 0; i < s.ids.size(); ++i) {
        if (!taken[i]) {
            s.restIds.push_back(s.ids[i]);
            s.restValues.push_back(s.values[i]);
        }
    }
    if (!s.restIds.empty()) {
        if (!base) {
            ZPLOGE("no base preset for om %u sm %u", pair.m_nOutputMode, pair.m_nSoundMode);
            return false;
        }
        SetAll(*base, s.restIds, s.restValues);
    }
    return true;
}

bool PresetSet::SetChunk(uint32_t id, const std::vector<uint8_t>& bytes, int om, int sm,
                         SubtypeMasks masks) {
    ZPLOG_ENTER();
    // A chunk that the user file cannot hold would be lost at the next save:
    // refuse it now, while the caller can still be told.
    const size_t stored = id == ZAAC_LINKLAWS
                              ? UserPreset::StoredChunk(id, bytes, m_linkLawSerializer).size()
                              : bytes.size();
    // Both limits are inclusive. The test stands before any pair is touched, and for link laws it
    // measures the form in which the chunk is stored, which can differ in size from the bytes
    // passed in.
    if (id > PresetUtils::kMaxItemId || stored > PresetUtils::kMaxChunkBytes) {
        ZPLOGE("chunk %u of %zu bytes does not fit a user preset file (at most %zu bytes, id %u)",
               id, stored, PresetUtils::kMaxChunkBytes, PresetUtils::kMaxItemId);
        return false;
    }
    ScratchScope scope(*this);
    Scratch& s = scope.Get();
    // Chunk 1 changes the link-law layers: a full rebuild. Other chunks change
    // no parameter, so the handles are told with an empty id list.
    s.ids.clear();
    const std::vector<uint32_t>* ids = id == ZAAC_LINKLAWS ? nullptr : &s.ids;
    return ForEachTarget(s, om, sm, masks, masks, ids,
                         [&](const OmSm& pair) { return SetChunkForPair(id, bytes, pair, masks); });
}

// Calls `fn` for the pair's user presets that share a bit with `masks`, and for the base when
// `includeBase` is set. Mask 6 reaches presets with masks 2, 4 or 6 but not 1. Returns whether
// `fn` ran at all, which callers use as the pair's success.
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

// The base takes the chunk only when the mask is 0, and then it is the only one to take it, as no
// sub preset shares a bit with 0.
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
    ScratchScope scope(*this);
    Scratch& s = scope.Get();
    s.ids.assign(ids.begin(), ids.end());
    return ForEachTarget(s, om, sm, masks, add ? 0 : masks, &s.ids, [&](const OmSm& pair) {
        return ClearParameterArrayForPair(ids, pair, masks, add);
    });
}

// With `add`, the ids are cleared in the base as well as in the matching sub presets. Unlike
// setting with `add`, this does not look at which system preset has an id.
bool PresetSet::ClearParameterArrayForPair(const std::vector<uint32_t>& ids, const OmSm& pair,
                                           SubtypeMasks masks, bool add) {
    return ForEachUserPresetOfPair(pair, masks, masks == 0 || add,
                                   [&](IPreset& user) { user.ClearParameters(ids); });
}

std::shared_ptr<IPresetHandle> PresetSet::RequestPresetHandle(uint32_t om, uint32_t sm) {
    std::shared_ptr<IPresetHandle> none;
    return MakePresetHandle(om, sm, none);
}

// Like RequestPresetHandle, but may reuse the handle in `spent`. On success `spent` is empty
// afterwards, whether its handle was renewed or just released; when null is returned it is
// unchanged.
std::shared_ptr<IPresetHandle> PresetSet::RenewPresetHandle(uint32_t om, uint32_t sm,
                                                            std::shared_ptr<IPresetHandle>& spent) {
    return MakePresetHandle(om, sm, spent);
}

// With a sharing factory, all handles of a pair stand on one MergedPairList, so the merge is done
// once for them. With any other factory, each handle is made from the presets themselves. Either
// way the handle is registered so that changes reach it, and starts with the pair's enabled masks.
std::shared_ptr<IPresetHandle> PresetSet::MakePresetHandle(uint32_t om, uint32_t sm,
                                                           std::shared_ptr<IPresetHandle>& spent) {
    ZPLOG_ENTER();
    ZPLOGD("RequestPresetHandle %u %u", om, sm);
    const OmSm pair{om, sm};
    std::shared_ptr<IPresetHandle> handle;
    PresetHandle* incremental = nullptr;
    if (m_pSharingFactory != nullptr) {
        std::shared_ptr<MergedPairList> list;
        SubtypeMasks supported = 0;
        auto known = m_mapPairLists.find(pair);
        if (known != m_mapPairLists.end()) {
            list = known->second.list;
            supported = known->second.supported;
            // A running count, not a time: TrimIdleLists compares these numbers to find the list
            // that was requested longest ago.
            known->second.lastUse = ++m_nPairListUses;
        } else {
            auto sys = m_mapSystemPresetsByOmSm.find(pair);
            if (sys == m_mapSystemPresetsByOmSm.end() || sys->second.empty()) {
                ZPLOGE("unsupported om %u sm %u", om, sm);
                return nullptr;
            }
            supported = GetSupportedSubtypeMasks(om, sm);
            list =
                std::make_shared<MergedPairList>(om, sm, sys->second, m_mapUserPresetsByOmSm[pair]);
            // Trimming before the insertion means the new list cannot be chosen for removal
            // itself.
            TrimIdleLists();
            m_mapPairLists[pair] = PairList{list, supported, ++m_nPairListUses};
        }
        // Only an exact library handle is renewed, as the factory would make it.
        const IPresetHandle* pSpent = spent.get();
        // A use count of 1 means that only the caller holds the handle. Anyone else holding it
        // would see it turn into a handle of another pair.
        if (m_bRenewsHandles && pSpent != nullptr && spent.use_count() == 1 &&
            typeid(*pSpent) == typeid(PresetHandle)) {
            incremental = static_cast<PresetHandle*>(spent.get());
            PresetHandle::Renew(*incremental, std::move(list), supported);
            handle = std::move(spent);
        } else {
            std::shared_ptr<PresetHandle> shared =
                m_pSharingFactory->Create(std::move(list), supported);
            incremental = shared.get();
            handle = std::move(shared);
        }
    } else {
        auto sys = m_mapSystemPresetsByOmSm.find(pair);
        if (sys == m_mapSystemPresetsByOmSm.end() || sys->second.empty()) {
            ZPLOGE("unsupported om %u sm %u", om, sm);
            return nullptr;
        }
        handle = m_pPresetHandleFactory->Create(om, sm, GetSupportedSubtypeMasks(om, sm),
                                                sys->second, m_mapUserPresetsByOmSm[pair]);
        // Null for a handle of a foreign class, which is then told through NotifyChanged with
        // masks only.
        incremental = dynamic_cast<PresetHandle*>(handle.get());
    }
    if (!handle)
        return nullptr;
    // Releases a handle that was not renewed before the purge below, so that its registration can
    // already count as gone.
    spent.reset();
    // The threshold grows with the live count, which keeps the purge cost per request low: after a
    // purge that left 10 live handles, the next one runs at 36 registrations.
    if (m_nRegistrations >= 2 * m_nLiveAtPurge + 16)
        PurgeExpired();
    // The renewal count is read after any renewal. An older registration of the same object
    // carries a lower count and is thereby known as outdated, although its weak pointer still
    // locks.
    m_mapHandlesByOmSm[pair].push_back(
        {handle, incremental, incremental != nullptr ? incremental->Renewals() : 0});
    ++m_nRegistrations;
    // A new or renewed handle starts with mask 0, so it has to be given what is enabled for the
    // pair at this time.
    handle->SetSubtypeMask(GetEnabledSubtypeMasks(om, sm));
    return handle;
}

// A list is idle when the map holds its only reference. Each round removes the idle list used
// longest ago, until at most kIdleListsKept are left; with two too many, two rounds erase and the
// third returns. Lists that a handle still uses are not touched.
void PresetSet::TrimIdleLists() {
    // Runs when a pair gets a new list, once per such change however many
    // effects follow it; the map holds at most one entry per supported pair.
    for (;;) {
        size_t idle = 0;
        auto oldest = m_mapPairLists.end();
        for (auto it = m_mapPairLists.begin(); it != m_mapPairLists.end(); ++it) {
            if (it->second.list.use_count() != 1)
                continue;
            ++idle;
            if (oldest == m_mapPairLists.end() || it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        if (idle <= kIdleListsKept)
            return;
        m_mapPairLists.erase(oldest);
    }
}

// Removes the registrations of handles that are gone, along with pairs left empty, and counts the
// rest.
void PresetSet::PurgeExpired() {
    // Not while a walk is running over the lists: it runs when the last one ends.
    if (m_nWalkDepth > 0) {
        m_bPurgePending = true;
        return;
    }
    m_bPurgePending = false;
    size_t live = 0;
    for (auto it = m_mapHandlesByOmSm.begin(); it != m_mapHandlesByOmSm.end();) {
        auto& list = it->second;
        list.erase(
            std::remove_if(list.begin(), list.end(), [](const HandleRef& r) { return r.Gone(); }),
            list.end());
        live += list.size();
        it = list.empty() ? m_mapHandlesByOmSm.erase(it) : std::next(it);
    }
    // Both counters restart from the live count, which sets the threshold for the next purge in
    // MakePresetHandle.
    m_nRegistrations = m_nLiveAtPurge = live;
}

// Calls `fn` for each registered handle of the pair that still exists and has not been renewed
// since. The locked pointer keeps the handle alive during the call, even if its listener drops it
// meanwhile.
template <typename Fn>
void PresetSet::ForEachLiveHandle(const OmSm& pair, Fn fn) {
    auto it = m_mapHandlesByOmSm.find(pair);
    if (it == m_mapHandlesByOmSm.end())
        return;
    // A listener may request or drop handles while being told: the list is
    // walked by index (a request may grow it; handles added meanwhile are not
    // told) and purging waits for the walk to end, so nothing moves under it.
    HandleList& list = it->second;
    const size_t count = list.size();
    bool expired = false;
    ++m_nWalkDepth;
    for (size_t i = 0; i < count && i < list.size(); ++i) {
        // Copied out before the call, because a request made inside `fn` may grow the list and
        // move its elements.
        PresetHandle* incremental = list[i].incremental;
        auto h = list[i].handle.lock();
        // The lock must be tested first: `incremental` points into the handle, so it may be
        // followed only while `h` keeps that object alive.
        if (h && (incremental == nullptr || incremental->Renewals() == list[i].renewals)) {
            fn(*h, incremental);
        } else {
            expired = true;
        }
    }
    --m_nWalkDepth;
    // An inner walk only leaves a note for the outermost one, which may still be going through the
    // same list by index.
    if (m_nWalkDepth != 0) {
        m_bPurgePending = m_bPurgePending || expired;
        return;
    }
    if (m_bPurgePending) {
        PurgeExpired();
    } else if (expired) {
        // Only the list just walked: the walk has paid for it already.
        auto again = m_mapHandlesByOmSm.find(pair);
        if (again == m_mapHandlesByOmSm.end())
            return;
        HandleList& walked = again->second;
        const size_t before = walked.size();
        walked.erase(std::remove_if(walked.begin(), walked.end(),
                                    [](const HandleRef& r) { return r.Gone(); }),
                     walked.end());
        // Only the registrations just removed are subtracted; m_nLiveAtPurge stays, as other pairs
        // were not counted anew.
        m_nRegistrations -= before - walked.size();
        if (walked.empty())
            m_mapHandlesByOmSm.erase(again);
    }
}

// Tells the lists and handles of `pairs` about one change. All of them get the same serial, by
// which a list recognises a change that its handles pass on to it again. A null `ids` means that
// anything may have changed, while an empty list means that no parameter did. `pairs` and `ids`
// are read throughout, so they must not change while handles are being called.
void PresetSet::NotifyPresetHandlesChanged(const std::vector<OmSm>& pairs, SubtypeMasks masks,
                                           const std::vector<uint32_t>* ids) {
    const uint64_t serial = ++m_nChangeSerial;
    for (const auto& pair : pairs) {
        // The list first: one that no handle holds now hears of it too (its
        // handles pass the same change on, which it takes once).
        auto known = m_mapPairLists.find(pair);
        if (known != m_mapPairLists.end())
            known->second.list->NoteChanged(serial, masks, ids);
        ForEachLiveHandle(pair, [serial, masks, ids](IPresetHandle& h, PresetHandle* incremental) {
            if (incremental != nullptr) {
                incremental->OnSetChanged(serial, masks, ids);
            } else {
                h.NotifyChanged(masks);
            }
        });
    }
}

// The mask is read once before the walk, so each handle of the pair is given the same one even if
// a listener changes the masks on the way.
void PresetSet::SetPresetHandlesSubtypeMasks(const OmSm& pair) {
    ZPLOGD(" SetPresetHandlesSubtypeMasks om = %d, sm = %d", pair.m_nOutputMode, pair.m_nSoundMode);
    const uint32_t mask = GetEnabledSubtypeMasks(pair.m_nOutputMode, pair.m_nSoundMode);
    ForEachLiveHandle(pair, [mask](IPresetHandle& h, PresetHandle*) { h.SetSubtypeMask(mask); });
}

// Records the enabled masks per pair, so that handles requested later start with them, and passes
// them to the live handles. No parameter notification is sent, since the presets themselves do not
// change.
bool PresetSet::SetSubtypeMasksEx(int om, int sm, SubtypeMasks disable, SubtypeMasks enable) {
    ZPLOG_ENTER();
    ZPLOGD("SetSubtypeMasksEx om [%d] sm [%d] tag disable [0x%08x] tag enable [0x%08x]", om, sm,
           disable, enable);
    // A set of its own rather than the scratch buffer, so nested changes cannot disturb this walk.
    const std::set<OmSm> targets = Targets(om, sm);
    if (targets.empty()) {
        ZPLOGE("Not support om = %d or sm = %d", om, sm);
        return false;
    }
    for (const auto& pair : targets) {
        // A pair without an entry starts from 0, the same value that GetEnabledSubtypeMasks
        // reports for it.
        uint32_t& enabled = m_mapEnabledMasks[pair];
        enabled = GetFinalEnabledSubtypeMasks(
            GetSupportedSubtypeMasks(pair.m_nOutputMode, pair.m_nSoundMode), enabled, disable,
            enable);
        SetPresetHandlesSubtypeMasks(pair);
    }
    return true;
}

// True when at least one system preset exists for exactly this pair, whatever its subtype mask.
bool PresetSet::IsSupported(uint32_t om, uint32_t sm) const {
    return m_setOmSm.count({om, sm}) != 0;
}

// Bit 0 of the base preset's flags marks the default; a pair without a base preset is not one.
bool PresetSet::IsDefaultSoundMode(uint32_t om, uint32_t sm) const {
    auto it = m_pSystemPresets->find({om, sm, 0});
    return it != m_pSystemPresets->end() && (it->second->GetFlags() & 1) != 0;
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
    for (const auto& kv : *m_pSystemPresets) {
        if (kv.first.Pair() == OmSm{om, sm})
            kv.second->Dump();
    }
    for (const auto& kv : m_mapUserPresets) {
        if (kv.first.Pair() == OmSm{om, sm})
            kv.second->Dump();
    }
    return true;
}

// A result of 0 does not tell an unsupported pair from one that has only a base preset;
// IsSupported does.
uint32_t PresetSet::GetSupportedSubtypeMasks(uint32_t om, uint32_t sm) const {
    auto it = m_mapSupportedMasks.find({om, sm});
    return it == m_mapSupportedMasks.end() ? 0 : it->second;
}

uint32_t PresetSet::GetEnabledSubtypeMasks(uint32_t om, uint32_t sm) const {
    auto it = m_mapEnabledMasks.find({om, sm});
    return it == m_mapEnabledMasks.end() ? 0 : it->second;
}

// Reads values from the system presets alone, so user changes do not show. A non-zero `mask`
// selects its sub presets without the base; otherwise the base is used, together with the enabled
// sub presets if `useEnabledMasks` is set. `out` is not cleared first, and it receives the values
// found even when the result is false because `requireAll` was not met.
bool PresetSet::GetDefaultParametersArray(const std::vector<uint32_t>& ids, ParameterMap& out,
                                          uint32_t om, uint32_t sm, SubtypeMasks mask,
                                          bool useEnabledMasks, bool requireAll) const {
    ZPLOGD("%s om %u sm %u subTypeMask %u", "GetDefaultParametersArray", om, sm, mask);
    if (!IsSupported(om, sm) || ids.empty())
        return false;
    // Room for 32 single-bit sub presets and the base.
    constexpr size_t kMaxLayers = 33;
    std::vector<uint32_t> masks;
    // Splits a mask into single bits: 6 gives 2 and 4. The lookup below needs exact keys, so a
    // preset stored under mask 6 itself is not found this way.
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
        auto it = m_pSystemPresets->find({om, sm, m});
        if (it != m_pSystemPresets->end())
            presets.push_back(it->second);
    }
    // Ascending priority lets later layers overwrite earlier ones: if the base with priority 0 has
    // 1.0 for an id and a sub preset with priority 10 has 2.0, the result is 2.0. At equal
    // priority the higher mask wins.
    std::sort(presets.begin(), presets.end(), [](const auto& a, const auto& b) {
        if (a->GetPriority() != b->GetPriority())
            return a->GetPriority() < b->GetPriority();
        return a->GetSubtypeMask() < b->GetSubtypeMask();
    });
    size_t found = 0;
    for (uint32_t id : ids) {
        bool has = false;
        // No early exit on a hit, because the last preset that has the id must win.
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

// Makes a separate set on which a load can be built while this one stays in use. The input maps
// are const and shared by pointer, so no preset is copied here; the target gets its own user twins
// when InitPresetSet clones them.
std::shared_ptr<IPresetSet> PresetSet::NewLoadTarget() const {
    auto target = std::make_shared<PresetSet>(PresetMap{}, PresetMap{}, m_pPresetHandleFactory,
                                              m_pPresetFactory);
    // Only the inputs: SetPresets clears and rebuilds everything derived.
    target->m_pSystemPresets = m_pSystemPresets;
    target->m_pUserPresetsInput = m_pUserPresetsInput;
    target->m_mapTagNames = m_mapTagNames;
    target->m_bLoaded = m_bLoaded;
    // The load count and the origin let TakeLoaded recognise a target that was made from this set
    // and is still up to date.
    target->m_nLoadCount = m_nLoadCount;
    target->m_pTargetOf = this;
    return target;
}

// Puts a built target's content into this set. Handle registrations, listeners and counters stay,
// as they belong to this set and not to its content. Refused without any change when the target
// was made from another set or another load was taken since: of two targets made at count 3, the
// first raises it to 4 and the second, still at 3, returns false. The caller then needs a new
// target.
bool PresetSet::TakeLoaded(IPresetSet& target) {
    ZPLOG_ENTER();
    auto* built = dynamic_cast<PresetSet*>(&target);
    if (built == nullptr || built == this || built->m_pTargetOf != this ||
        built->m_nLoadCount != m_nLoadCount)
        return false;
    // Swapped, not copied: the old content leaves with the target.
    m_pSystemPresets.swap(built->m_pSystemPresets);
    m_pUserPresetsInput.swap(built->m_pUserPresetsInput);
    m_mapUserPresets.swap(built->m_mapUserPresets);
    m_mapSystemPresetsByOmSm.swap(built->m_mapSystemPresetsByOmSm);
    m_mapUserPresetsByOmSm.swap(built->m_mapUserPresetsByOmSm);
    m_mapUserPresetsByOm.swap(built->m_mapUserPresetsByOm);
    m_mapUserPresetsBySm.swap(built->m_mapUserPresetsBySm);
    m_mapSupportedMasks.swap(built->m_mapSupportedMasks);
    m_mapEnabledMasks.swap(built->m_mapEnabledMasks);
    m_mapTagNames.swap(built->m_mapTagNames);
    m_setOutputModes.swap(built->m_setOutputModes);
    m_setSoundModes.swap(built->m_setSoundModes);
    m_setOmSm.swap(built->m_setOmSm);
    std::swap(m_bLoaded, built->m_bLoaded);
    // The target now holds the old content; without its origin it cannot be taken a second time
    // and bring that back.
    built->m_pTargetOf = nullptr;
    ++m_nLoadCount;
    // Handles made before hold the old presets: they are no longer told of
    // changes (they would push stale values). Each listener selects a new
    // one, once, with the final content.
    for (auto& kv : m_mapHandlesByOmSm) {
        // Entries are emptied in place instead of erased, because this may run inside a walk that
        // goes through the same list by index. The walk then finds nothing to lock and skips them.
        for (HandleRef& ref : kv.second)
            ref = HandleRef{{}, nullptr, 0};
    }
    ForgetPairLists();
    PurgeExpired();  // waits for a walk in progress to end
    // A copy, so that listeners can be added or removed during the calls. One added meanwhile is
    // not told of this load.
    const std::vector<IPresetSetListener*> listeners = m_vLoadListeners;
    for (IPresetSetListener* listener : listeners) {
        // One that left while an earlier one was told is skipped.
        if (std::find(m_vLoadListeners.begin(), m_vLoadListeners.end(), listener) !=
            m_vLoadListeners.end())
            listener->OnPresetSetLoaded();
    }
    return true;
}

// Null and already registered listeners are ignored, so each is told once per load. Only the plain
// pointer is kept: a listener has to be removed before it is destroyed.
void PresetSet::AddLoadListener(IPresetSetListener* listener) {
    if (listener != nullptr && std::find(m_vLoadListeners.begin(), m_vLoadListeners.end(),
                                         listener) == m_vLoadListeners.end())
        m_vLoadListeners.push_back(listener);
}

void PresetSet::RemoveLoadListener(IPresetSetListener* listener) {
    m_vLoadListeners.erase(std::remove(m_vLoadListeners.begin(), m_vLoadListeners.end(), listener),
                           m_vLoadListeners.end());
}

// True once the maps were built from at least one system preset. PresetLoad checks this on the
// target before it gives the target to the shared set.
bool PresetSet::IsPresetsLoaded() const {
    ZPLOGD("%s: %s", "IsPresetsLoaded", BoolToLowerString(m_bLoaded));
    return m_bLoaded;
}

}  // namespace OrvexFX
