#include "Shared/SoundModeHelper/SoundModeHelper.h"

#include <algorithm>
#include <set>

#include "Cross/PresetSet/PresetUtils.h"
#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

namespace {

// A helper built without a configuration reads the built-in usage defaults.
const CIniFile& ConfOrEmpty(const CIniFile* pConfFile) {
    // A function-local static lives until the process ends, so the returned reference stays valid
    // however long the caller keeps it.
    static const CIniFile s_empty;
    return pConfFile != nullptr ? *pConfFile : s_empty;
}

// The set and the handles use unsigned modes. Negative values wrap, -2 becoming 4294967294, so a
// comparison is right only when both sides are unsigned.
uint32_t AsMode(int32_t mode) {
    return static_cast<uint32_t>(mode);
}

}  // namespace

// The parameter has been moved from, so the body must use the member. Registering requests no
// handle and pushes nothing; that waits for SetActive or for a load notification.
SoundModeHelper::SoundModeHelper(const CIniFile* pConfFile, std::shared_ptr<IPresetSet> pPresetSet)
    : m_pPresetSet(std::move(pPresetSet)), m_UserSoundModeUsageConf(ConfOrEmpty(pConfFile)) {
    if (m_pPresetSet)
        m_pPresetSet->AddLoadListener(this);
}

SoundModeHelper::~SoundModeHelper() {
    // The set is shared and can outlive this helper, while its registration is a plain pointer to
    // this object, so it has to be withdrawn here.
    if (m_pPresetSet)
        m_pPresetSet->RemoveLoadListener(this);
    // The handle may outlive this helper in the set's registry for a moment;
    // it must not call back into a destroyed listener.
    if (m_pPresetHandle)
        m_pPresetHandle->SetListener(nullptr);
}

// A missing set counts as not loaded. Callers that passed this check may therefore dereference
// m_pPresetSet without a null test of their own.
bool SoundModeHelper::IsLoaded() const {
    return m_pPresetSet && m_pPresetSet->IsPresetsLoaded();
}

bool SoundModeHelper::Loaded(const char* szFunction, bool isError) const {
    if (IsLoaded())
        return true;
    if (isError) {
        ZLOGE("SoundModeHelper::%s Failed m_pPresetSet && m_pPresetSet->IsPresetsLoaded()",
              szFunction);
    } else {
        ZLOGD("SoundModeHelper::%s Failed m_pPresetSet && m_pPresetSet->IsPresetsLoaded()",
              szFunction);
    }
    return false;
}

// The sound mode is tested first, so when both are unknown only that one is logged. SetActive sets
// the two flags and nothing in this class clears them again.
bool SoundModeHelper::ModesInitialized(const char* szFunction) const {
    if (!m_bIsSoundModeInitialized) {
        ZLOGD("SoundModeHelper::%s Failed m_bIsSoundModeInitialized is false", szFunction);
        return false;
    }
    if (!m_bIsOutputModeInitialized) {
        ZLOGD("SoundModeHelper::%s Failed m_bIsOutputModeInitialized is false", szFunction);
        return false;
    }
    return true;
}

// A non-null handle is not enough: UpdatePresetHandle can install one for another pair without
// touching the active modes, so the handle's own modes are compared as well.
bool SoundModeHelper::HasActiveHandle() const {
    return m_pPresetHandle && m_pPresetHandle->GetOutputMode() == AsMode(m_nActiveOutputMode) &&
           m_pPresetHandle->GetSoundMode() == AsMode(m_nActiveSoundMode);
}

// With the configuration switched off, the user's choice applies under every system sound mode;
// otherwise the configuration decides for each system mode.
bool SoundModeHelper::IsUserSoundModeUsed(int32_t systemSm) {
    if (!m_bUseUserSoundModeConf)
        return true;
    return IsUserSoundModeUsedByConf(systemSm);
}

bool SoundModeHelper::IsUserSoundModeUsedByConf(int32_t systemSm) {
    return m_UserSoundModeUsageConf.IsUserSoundModeUsed(
        systemSm == kModeCurrent ? m_nSystemSoundMode : systemSm);
}

// ---- Selection of the active pair ----

bool SoundModeHelper::SetActive(int32_t nOutputMode, int32_t nSystemSoundMode, bool force) {
    // Returns false only for MODE_ALL or when SetPresetAlg fails. A request that cannot be applied
    // yet is stored and reported as true, so true does not prove that the engine received
    // anything.
    ZLOGD("SoundModeHelper::SetActive: nOutputMode %d nSystemSoundMode %d", nOutputMode,
          nSystemSoundMode);
    // Tested before any field is written, so a refused call leaves both the stored modes and the
    // active pair untouched.
    if (nOutputMode == MODE_ALL || nSystemSoundMode == MODE_ALL) {
        ZLOGE("MODE_ALL was called on SetActive!!!");
        return false;
    }
    const int32_t prevOm = m_nActiveOutputMode;
    const int32_t prevSm = m_nActiveSoundMode;

    // Resolved before the stored mode is updated, so the question about the user sound mode
    // concerns the mode now being requested and not the previous one.
    const int32_t systemSm =
        nSystemSoundMode == kModeCurrent ? m_nSystemSoundMode : nSystemSoundMode;
    // A user sound mode that was never chosen cannot select a preset: the
    // system sound mode stands in until the user picks one.
    int32_t sm = systemSm;
    // With system mode 2, a user mode of 5 and a configuration that allows it, sm becomes 5 while
    // m_nSystemSoundMode still records 2. The system mode can then take over again later without
    // being asked for anew.
    if (IsUserSoundModeUsed(systemSm) && m_nUserSoundMode != kModeNotSet)
        sm = m_nUserSoundMode;
    // Passing -1 reuses the stored mode and must not mark it as initialised, since it may still be
    // kModeNotSet.
    if (nSystemSoundMode != kModeCurrent) {
        m_nSystemSoundMode = nSystemSoundMode;
        m_bIsSoundModeInitialized = true;
    }

    int32_t om = nOutputMode == kModeCurrent ? m_nSystemOutputMode : nOutputMode;
    if (nOutputMode != kModeCurrent) {
        m_nSystemOutputMode = nOutputMode;
        m_bIsOutputModeInitialized = true;
    }
    // The remapping is a single lookup and is not followed further: with 1->4 and 4->6, a request
    // for 1 yields 4. The stored system mode stays 1, so a changed map can be applied to it
    // afterwards.
    auto custom = m_mapCustomOutputMode.find(AsMode(om));
    if (custom != m_mapCustomOutputMode.end())
        om = static_cast<int32_t>(custom->second);

    ZLOGD("SoundModeHelper::%s: outputmode = %d soundmode = %d", "SetActive", om, sm);
    // The modes are already stored at this point, so stopping here or at the load check only
    // postpones the work until the missing part arrives.
    if (!ModesInitialized("SetActive"))
        return true;
    if (!Loaded("SetActive", false))
        return true;
    // Spares the engine a repeated push of the same pair. A caller passes force when the pair may
    // be unchanged but its content or the rules behind it are not, as after a load.
    if (!force && om == prevOm && sm == prevSm) {
        ZLOGD("SoundModeHelper::%s: do nothing", "SetActive");
        return true;
    }
    if (!SetPresetAlg(om, sm)) {
        ZLOGE("SoundModeHelper::SetActive failed for outputmode = %d soundmode = %d", om, sm);
        return false;
    }
    return true;
}

bool SoundModeHelper::GetActive(int32_t& om, int32_t& systemSm, int32_t& userSm) {
    // Reports the requested modes with the output remapping applied, not the active fields; the
    // two differ when the requested pair had no presets. On false the three outputs are left
    // unwritten.
    if (!ModesInitialized("GetActive") || !Loaded("GetActive", false)) {
        ZLOGD("SoundModeHelper::%s: condition is not satisfied", "GetActive");
        return false;
    }
    systemSm = m_nSystemSoundMode;
    userSm = m_nUserSoundMode;
    om = m_nSystemOutputMode;
    auto custom = m_mapCustomOutputMode.find(AsMode(om));
    if (custom != m_mapCustomOutputMode.end())
        om = static_cast<int32_t>(custom->second);
    ZLOGD("SoundModeHelper::GetActive OM %d System SM %d, User SM %d", om, systemSm, userSm);
    return true;
}

// The choice is stored before the load check, so even a call that returns false keeps it, and a
// later load takes it into account. Passing -1 keeps the earlier choice and merely evaluates it
// again.
bool SoundModeHelper::SetUserSoundMode(int32_t mode) {
    if (mode != kModeCurrent)
        m_nUserSoundMode = mode;
    if (!Loaded("SetUserSoundMode", false))
        return false;
    ZLOGD("SoundModeHelper::%s: user sound mode = %d", "SetUserSoundMode", m_nUserSoundMode);
    if (!m_bIsSoundModeInitialized) {
        ZLOGD("SoundModeHelper::%s Failed m_bIsSoundModeInitialized is false", "SetUserSoundMode");
        return true;
    }
    if (IsUserSoundModeUsed(m_nSystemSoundMode)) {
        ZLOGD("SoundModeHelper::%s: outputmode = %d soundmode = %d", "SetUserSoundMode",
              m_nSystemOutputMode, m_nUserSoundMode);
        // The system modes are passed on, not the user mode: SetActive itself substitutes the user
        // mode, and handing it over here would overwrite the stored system mode.
        return SetActive(m_nSystemOutputMode, m_nSystemSoundMode, false);
    }
    return true;
}

bool SoundModeHelper::SetCustomOutputMode(uint32_t systemOm, uint32_t customOm) {
    ZLOGD("SoundModeHelper::%s: m_nSystemOutputMode = %d %u->%u", "SetCustomOutputMode",
          m_nSystemOutputMode, systemOm, customOm);
    // Presets must be loaded here because the target is checked against the supported output
    // modes. The overload taking a map makes no such check and can store before a load.
    if (!Loaded("SetCustomOutputMode", true))
        return false;
    if (m_pPresetSet->GetSupportedOutputModes().count(customOm) == 0) {
        ZLOGE(
            "SoundModeHelper::SetCustomOutputMode unsuccessful: nCustomOutputMode doesn't exist.");
        return false;
    }
    // The wider signed type gives "no mapping yet" a value that no 32-bit mode can equal, not even
    // 4294967295.
    int64_t previous = -1;
    auto it = m_mapCustomOutputMode.find(systemOm);
    if (it != m_mapCustomOutputMode.end())
        previous = it->second;
    m_mapCustomOutputMode[systemOm] = customOm;
    if (!ModesInitialized("SetCustomOutputMode"))
        return true;
    // Only a changed entry for the current system mode matters to the engine. With system mode 1,
    // a first 1->4 runs SetActive, which finds the new entry and selects 4; repeating 1->4 does
    // nothing. The unmapped mode is passed because SetActive does the mapping.
    if (AsMode(m_nSystemOutputMode) == systemOm && previous != static_cast<int64_t>(customOm))
        SetActive(static_cast<int32_t>(systemOm), m_nSystemSoundMode, false);
    return true;
}

bool SoundModeHelper::SetCustomOutputMode(const std::map<uint32_t, uint32_t>& map) {
    ZLOGD("SoundModeHelper::%s size %u", "SetCustomOutputMode", static_cast<uint32_t>(map.size()));
    // The new map replaces the old one as a whole; entries are not merged.
    m_mapCustomOutputMode = map;
    for (const auto& entry : m_mapCustomOutputMode) {
        ZLOGD("SoundModeHelper::%s (%d, %d)", "SetCustomOutputMode",
              static_cast<int32_t>(entry.first), static_cast<int32_t>(entry.second));
    }
    if (!ModesInitialized("SetCustomOutputMode"))
        return true;
    if (!Loaded("SetCustomOutputMode", false))
        return true;
    if (m_mapCustomOutputMode.count(AsMode(m_nSystemOutputMode)) != 0)
        SetActive(m_nSystemOutputMode, m_nSystemSoundMode, false);
    return true;
}

std::map<uint32_t, uint32_t> SoundModeHelper::GetCustomOutputMode() {
    ZLOGD("SoundModeHelper::%s", "GetCustomOutputMode");
    return m_mapCustomOutputMode;
}

// Switching the flag can change which sound mode is effective, so the pair is worked out again
// from the stored modes and pushed even if it comes out the same. Returns 1 also when the modes or
// presets are not ready and the push is postponed.
int SoundModeHelper::SetUseUserSoundModeConf(bool flag) {
    m_bUseUserSoundModeConf = flag;
    bool ok = SetActive(kModeCurrent, kModeCurrent, true);
    if (!ok)
        ZLOGE("SetActive failed on OM %d SM %d", kModeCurrent, kModeCurrent);
    return ok ? 1 : 0;
}

// Only recorded for IsZelmSenseEnabled; no preset is selected and nothing is pushed.
bool SoundModeHelper::SetZelmSenseEnabled(bool flag) {
    ZLOGD("SoundModeHelper::SetZelmSenseEnabled %s", BoolToString(flag));
    m_bZelmSenseEnabled = flag;
    return true;
}

void SoundModeHelper::UpdateSelfFromPreset() {
    ZLOGD("SoundModeHelper::%s: m_nSystemSoundMode = %d m_nUserSoundMode = %d",
          "UpdateSelfFromPreset", m_nSystemSoundMode, m_nUserSoundMode);
    if (!Loaded("UpdateSelfFromPreset", true))
        return;
    const int32_t prevOm = m_nActiveOutputMode;
    const int32_t prevSm = m_nActiveSoundMode;
    m_mapCustomOutputMode.clear();
    m_pSpareHandle.reset();  // it holds the presets before the load
    if (!ModesInitialized("UpdateSelfFromPreset")) {
        // Nothing to apply until both modes are known.
    } else if (SetActive(m_nSystemOutputMode, m_nSystemSoundMode, true)) {
        ZLOGD("SoundModeHelper::%s: new preset applied after loading new preset",
              "UpdateSelfFromPreset");
    } else {
        ZLOGD("SoundModeHelper::%s: SetActive failed while applying new preset",
              "UpdateSelfFromPreset");
    }
    ZLOGD("SoundModeHelper::%s: outputmode = %d soundmode = %d, user sound mode = %d",
          "UpdateSelfFromPreset", prevOm, prevSm, m_nUserSoundMode);
}

bool SoundModeHelper::IsActive(int32_t om, int32_t sm) {
    // Both -1 and MODE_ALL act as wildcards. With the pair (4, 5) active, (-1, 5) and (4, -3)
    // match and (4, 6) does not.
    bool omMatches = om == kModeCurrent || om == MODE_ALL || om == m_nActiveOutputMode;
    bool smMatches = sm == kModeCurrent || sm == MODE_ALL || sm == m_nActiveSoundMode;
    return omMatches && smMatches;
}

// ---- Pushing parameters to the engine ----

bool SoundModeHelper::SetPresetAlg(int32_t om, int32_t sm) {
    ZLOGD("SoundModeHelper::SetPresetAlg om %d sm %d", om, sm);
    // The pair becomes active only with a handle of its own. A pair without
    // presets leaves the active pair, its handle (whose link-law sources
    // travel on to the next pair) and the engine as they were, so asking for
    // it again tries again; the requested modes stay stored for a later load
    // or device change.
    // The handle of the pair active before serves a switch back (a device
    // going back and forth), as a new one of that pair would.
    std::shared_ptr<IPresetHandle> handle;
    if (m_pSpareHandle && m_pSpareHandle->GetOutputMode() == AsMode(om) &&
        m_pSpareHandle->GetSoundMode() == AsMode(sm)) {
        handle = std::move(m_pSpareHandle);
    } else if (m_pPresetSet) {
        // The spare serves another pair and goes when the new handle is
        // adopted: the set may make the new handle out of it.
        handle = m_pPresetSet->RenewPresetHandle(AsMode(om), AsMode(sm), m_pSpareHandle);
    }
    if (!handle)
        return false;
    m_nActiveOutputMode = om;
    m_nActiveSoundMode = sm;
    AdoptHandle(std::move(handle));
    return PushHandleParameters(true);
}

bool SoundModeHelper::PushHandleParameters(bool all) {
    // A new pair or preset sends the whole list; a change of some values
    // sends those values (the facades keep every value sent, for a
    // re-initialisation). After a refused push the next one sends all.
    // The arrays keep their capacity from one push to the next.
    // A whole list the handle shares with others is lent, not copied.
    bool every = all || m_bPushAllNext;
    IPresetHandle::TakenParameters taken;
    if (!m_pPresetHandle->TakeParametersLent(m_vPushIds, m_vPushValues, every, taken)) {
        m_bPushAllNext = true;
        return false;
    }
    if (!every && taken.count == 0)
        return true;  // no value of the active list changed
    ZLOGD("SoundModeHelper::SetParametersArrayAlg vIndexes size %d vValues %d",
          static_cast<int32_t>(taken.count), static_cast<int32_t>(taken.count));
    const bool ok =
        SetParametersArrayAlg(static_cast<uint32_t>(taken.count), taken.ids, taken.values);
    m_bPushAllNext = !ok;
    return ok;
}

// Exchanges the current handle without changing the active modes or pushing anything. If the new
// handle belongs to another pair, HasActiveHandle turns false and its change reports are ignored.
// The modes are passed on as given; -1 is not resolved here.
void SoundModeHelper::UpdatePresetHandle(int32_t om, int32_t sm) {
    ZLOGD("[%d][%d]SoundModeHelper::UpdatePresetHandle: om %d sm %d", m_nIoHandle, m_nSessionId, om,
          sm);
    if (!m_pPresetSet)
        return;
    std::shared_ptr<IPresetHandle> handle =
        m_pPresetSet->RequestPresetHandle(AsMode(om), AsMode(sm));
    if (handle)
        AdoptHandle(std::move(handle));
}

void SoundModeHelper::AdoptHandle(std::shared_ptr<IPresetHandle> handle) {
    if (handle == m_pPresetHandle)
        return;
    if (m_pPresetHandle) {
        // Most changes have no link-law sources to carry over.
        if (m_pPresetHandle->HasLinkLawSources() || handle->HasLinkLawSources())
            CopyLinkLawSources(m_pPresetHandle, handle);
        m_pPresetHandle->SetListener(nullptr);
        // Kept for a switch back when it serves another pair.
        if (m_pPresetHandle->GetOutputMode() != handle->GetOutputMode() ||
            m_pPresetHandle->GetSoundMode() != handle->GetSoundMode()) {
            m_pSpareHandle = std::move(m_pPresetHandle);
        } else {
            m_pSpareHandle.reset();
        }
    }
    m_pPresetHandle = std::move(handle);
    m_pPresetHandle->SetListener(this);
}

void SoundModeHelper::OnPresetHandleChanged(uint32_t om, uint32_t sm) {
    ZLOGD("[%d][%d]SoundModeHelper::OnPresetHandleChanged outputMode %d soundMode %d", m_nIoHandle,
          m_nSessionId, static_cast<int32_t>(om), static_cast<int32_t>(sm));
    if (om != AsMode(m_nActiveOutputMode) || sm != AsMode(m_nActiveSoundMode) || !HasActiveHandle())
        return;
    PushHandleParameters(false);
}

// The effect is called before the earlier result is considered, so each bound effect gets the
// values even after one has failed. Results of -1 and then 0 give false overall, yet both were
// called. With no effect bound the result is true.
bool SoundModeHelper::SetParametersArrayAlg(uint32_t count, const uint32_t* pIds,
                                            const double* pValues) {
    ZLOGD("SoundModeHelper::SetParametersArrayAlg vIndexes size %d", static_cast<int32_t>(count));
    bool ok = true;
    for (IEngineParameterSink* effect : m_vBoundEffects)
        ok = effect->SetParametersArrayAlg(count, pIds, pValues) == 0 && ok;
    return ok;
}

bool SoundModeHelper::SetParametersArrayAlg(const std::vector<uint32_t>& ids,
                                            const std::vector<double>& values) {
    ZLOGD("SoundModeHelper::SetParametersArrayAlg vIndexes size %d vValues %d",
          static_cast<int32_t>(ids.size()), static_cast<int32_t>(values.size()));
    // Surplus entries are dropped so that neither array is read past its end: 3 ids with 2 values
    // push 2 parameters.
    const size_t count = std::min(ids.size(), values.size());
    return SetParametersArrayAlg(static_cast<uint32_t>(count), ids.data(), values.data());
}

// Sends a preset straight to the effects. The active pair and its handle do not change, so the
// next push from the handle sends the handle's own values again.
bool SoundModeHelper::ApplyPreset(const std::shared_ptr<const IPreset>& preset) {
    if (!preset)
        return false;
    std::vector<uint32_t> ids;
    std::vector<double> values;
    if (!preset->GetAllParameters(ids, values))
        return false;
    return SetParametersArrayAlg(ids, values);
}

bool SoundModeHelper::BindEffect(IEngineParameterSink* pEffect) {
    if (pEffect == nullptr ||
        std::find(m_vBoundEffects.begin(), m_vBoundEffects.end(), pEffect) != m_vBoundEffects.end())
        return false;
    m_vBoundEffects.push_back(pEffect);
    m_bPushAllNext = true;  // the new effect has nothing yet
    return true;
}

bool SoundModeHelper::UnbindEffect(IEngineParameterSink* pEffect) {
    auto it = std::find(m_vBoundEffects.begin(), m_vBoundEffects.end(), pEffect);
    if (it == m_vBoundEffects.end())
        return false;
    // Erasing invalidates iterators, so an effect must not unbind itself or others while a push is
    // walking this list.
    m_vBoundEffects.erase(it);
    return true;
}

// ---- Set operations: the set notifies the handles, the active handle us ----

bool SoundModeHelper::ClearParameter(uint32_t id, int32_t om, int32_t sm) {
    // The address of the by-value argument is good for the length of this call, and the callee
    // copies the array at once.
    return ClearParametersArray(1, &id, om, sm, 0, false);
}

bool SoundModeHelper::ClearParametersArray(uint32_t count, const uint32_t* pIds, int32_t om,
                                           int32_t sm, uint32_t mask, bool add) {
    if (!Loaded("ClearParametersArray", true))
        return false;
    // A null pointer is accepted with a count of 0 and gives an empty vector.
    if (count != 0 && pIds == nullptr)
        return false;
    std::vector<uint32_t> ids(pIds, pIds + count);
    // Here -1 becomes the active mode, while MODE_ALL passes through for the set to expand. The
    // engine is not addressed directly: an affected current handle reports back and causes the
    // push.
    bool ok = m_pPresetSet->ClearParameterArray(ids, ResolveOutputMode(om), ResolveSoundMode(sm),
                                                mask, add);
    if (!ok)
        ZLOGE("ClearParametersArray m_pPresets->ClearParameterArray Failed");
    return ok;
}

bool SoundModeHelper::Preset_SetParametersArrayEx(uint32_t count, const uint32_t* pIds,
                                                  const double* pValues, int32_t om, int32_t sm,
                                                  uint32_t mask, bool add) {
    if (!Loaded("Preset_SetParametersArrayEx", true))
        return false;
    if (count != 0 && (pIds == nullptr || pValues == nullptr))
        return false;
    // Refused with the set's own line, not a second one here.
    if (!PresetUtils::ParameterIdsFit(pIds, count))
        return false;
    // The set copies the arrays before it acts (and may call back into this
    // helper), so the helper's own vectors carry them without an allocation.
    m_vSetIds.assign(pIds, pIds + count);
    m_vSetValues.assign(pValues, pValues + count);
    bool ok = m_pPresetSet->SetParameterArray(m_vSetIds, m_vSetValues, ResolveOutputMode(om),
                                              ResolveSoundMode(sm), mask, add);
    if (!ok)
        ZLOGE("m_pPresets->Preset_SetParameterArrayEx Failed");
    return ok;
}

bool SoundModeHelper::Preset_SetParameter(uint32_t id, double value, int32_t om, int32_t sm,
                                          uint32_t mask) {
    return Preset_SetParametersArrayEx(1, &id, &value, om, sm, mask, false);
}

bool SoundModeHelper::Preset_SetParametersArray(uint32_t count, const uint32_t* pIds,
                                                const double* pValues, int32_t om, int32_t sm,
                                                uint32_t mask) {
    return Preset_SetParametersArrayEx(count, pIds, pValues, om, sm, mask, false);
}

bool SoundModeHelper::SetTagEx(uint32_t nTagDisable, uint32_t nTagEnable, int32_t om, int32_t sm) {
    if (!Loaded("SetTagEx", true))
        return false;
    // The modes go to the set as given, without being resolved against the active pair as the
    // parameter calls do.
    bool ok = m_pPresetSet->SetSubtypeMasksEx(om, sm, nTagDisable, nTagEnable);
    if (!ok) {
        ZLOGE("SetTagEx failed on om %d sm %d nTagDisable 0x%08x nTagEnable 0x%08x", om, sm,
              nTagDisable, nTagEnable);
    }
    return ok;
}

// ---- Reads ----

std::shared_ptr<IPresetHandle> SoundModeHelper::GetPresetHandle(int32_t om, int32_t sm) {
    const int32_t o = ResolveOutputMode(om);
    const int32_t s = ResolveSoundMode(sm);
    // The held handle is preferred because it carries the link-law sources copied from earlier
    // pairs. With (4, 5) active, a request for (-1, 5) resolves to (4, 5) and returns it. Other
    // pairs are requested from the set, without becoming current and without this helper listening
    // to them.
    if (o == m_nActiveOutputMode && s == m_nActiveSoundMode && HasActiveHandle())
        return m_pPresetHandle;
    ZLOGD("GetPresetHandle: om %d sm %d", o, s);
    if (!m_pPresetSet)
        return nullptr;
    return m_pPresetSet->RequestPresetHandle(AsMode(o), AsMode(s));
}

bool SoundModeHelper::Preset_GetParametersArray(uint32_t count, const uint32_t* pIds,
                                                double* pValues, int32_t om, int32_t sm, uint32_t,
                                                bool, bool) {
    if (!Loaded("Preset_GetParametersArray", true))
        return false;
    if (count != 0 && (pIds == nullptr || pValues == nullptr))
        return false;
    // Reads go through the handle, not the set. The mask and the two flags of the signature are
    // unnamed and have no influence on the result.
    std::shared_ptr<IPresetHandle> handle = GetPresetHandle(om, sm);
    if (!handle) {
        ZLOGE(
            "SoundModeHelper::Preset_GetParametersArray failed to get PresetHandle of om = %d, "
            "sm = %d",
            om, sm);
        return false;
    }
    std::vector<uint32_t> ids(pIds, pIds + count);
    std::vector<double> values;
    if (!handle->GetParameterArray(ids, values, false))
        return false;
    // A short answer is padded: for 3 ids and 2 returned values, the third slot becomes 0.0. On
    // each failure path above, the caller's array is left alone.
    for (uint32_t i = 0; i < count; ++i)
        pValues[i] = i < values.size() ? values[i] : 0.0;
    return true;
}

bool SoundModeHelper::Preset_GetDefaultParametersArray(uint32_t count, const uint32_t* pIds,
                                                       double* pValues, int32_t om, int32_t sm,
                                                       uint32_t mask, bool useEnabledMasks,
                                                       bool requireAll) {
    if (!Loaded("Preset_GetDefaultParametersArray", true))
        return false;
    if (count != 0 && (pIds == nullptr || pValues == nullptr))
        return false;
    std::vector<uint32_t> ids(pIds, pIds + count);
    // Defaults come from the set itself and no handle is involved. The answer is keyed by id, so
    // the loop below restores the caller's order, and an id listed twice gets its value in both
    // slots.
    ParameterMap found;
    if (!m_pPresetSet->GetDefaultParametersArray(ids, found, AsMode(ResolveOutputMode(om)),
                                                 AsMode(ResolveSoundMode(sm)), mask,
                                                 useEnabledMasks, requireAll))
        return false;
    // An id the set did not find leaves the caller's slot as it was.
    for (uint32_t i = 0; i < count; ++i) {
        auto it = found.find(ids[i]);
        if (it != found.end())
            pValues[i] = it->second;
    }
    return true;
}

bool SoundModeHelper::Preset_GetParameter(uint32_t id, double& value, int32_t om, int32_t sm,
                                          uint32_t, bool) {
    if (!Loaded("Preset_GetParameter", true))
        return false;
    std::shared_ptr<IPresetHandle> handle = GetPresetHandle(om, sm);
    if (!handle) {
        ZLOGE("SoundModeHelper::Preset_GetParameter failed to get PresetHandle");
        return false;
    }
    return handle->GetParameter(id, value);
}

uint32_t SoundModeHelper::GetTag(int32_t om, int32_t sm) {
    // Returns 0 also when nothing is loaded, so a caller cannot tell that case from a pair without
    // enabled tags.
    if (!Loaded("GetTag", true))
        return 0;
    uint32_t tags = m_pPresetSet->GetEnabledSubtypeMasks(AsMode(ResolveOutputMode(om)),
                                                         AsMode(ResolveSoundMode(sm)));
    ZLOGD("[%d][%d]%s om = %d, sm = %d tags = 0x%x", m_nIoHandle, m_nSessionId, "GetTag", om, sm,
          tags);
    return tags;
}

bool SoundModeHelper::GetChunk(uint32_t index, std::vector<uint8_t>& bytes) {
    // Serves whatever handle is current, without checking that it belongs to the active pair.
    if (!m_pPresetHandle) {
        ZLOGE("%s: m_pPresetHandle is NULL", "GetChunk");
        return false;
    }
    return m_pPresetHandle->GetChunk(index, bytes);
}

// ---- Flags kept for the effect ----

void SoundModeHelper::SetProcessingNow(bool flag) {
    ZLOGD("SoundModeHelper::SetProcessingNow %s", BoolToString(flag));
    m_bProcessingNow = flag;
}

bool SoundModeHelper::IsProcessingNow() {
    ZLOGD("SoundModeHelper::IsProcessingNow() %s", BoolToString(m_bProcessingNow));
    return m_bProcessingNow;
}

bool SoundModeHelper::SetSurround(bool flag) {
    ZLOGD("SoundModeHelper::SetSurround %s", BoolToString(flag));
    m_bSurround = flag;
    return true;
}

void SoundModeHelper::SetPresetSet(std::shared_ptr<IPresetSet> pPresetSet) {
    if (pPresetSet == m_pPresetSet)
        return;
    m_pSpareHandle.reset();
    if (m_pPresetSet)
        m_pPresetSet->RemoveLoadListener(this);
    m_pPresetSet = std::move(pPresetSet);
    if (m_pPresetSet)
        m_pPresetSet->AddLoadListener(this);
}

// ---- Link laws ----

void SoundModeHelper::CopyLinkLawSources(const std::shared_ptr<IPresetHandle>& oldHandle,
                                         const std::shared_ptr<IPresetHandle>& newHandle) {
    if (!oldHandle || !newHandle)
        return;
    // Nothing to copy and nothing to clear: the usual mode change.
    if (!oldHandle->HasLinkLawSources() && !newHandle->HasLinkLawSources())
        return;
    const std::map<uint32_t, double> sources = oldHandle->GetLinkLawSources();
    // A handle used before may hold sources cleared since: it ends with
    // exactly those of the old handle, as a new one would.
    for (const auto& source : newHandle->GetLinkLawSources()) {
        if (sources.count(source.first) == 0)
            newHandle->ClearLinkLawSource(source.first);
    }
    for (const auto& source : sources)
        newHandle->SetLinkLawValue(source.first, source.second);
}

bool SoundModeHelper::SetLinkLawsMasterValueConverter(
    std::shared_ptr<IMasterValueConverter> converter) {
    // Replacing the converter does not convert an earlier master value again. A null converter
    // makes SetLinkLawMasterValue fail from then on.
    m_pMasterValueConverter = std::move(converter);
    return true;
}

bool SoundModeHelper::SetLinkLawMasterValue(double value) {
    if (!m_pMasterValueConverter)
        return false;
    // The converter works in float, so the value is narrowed before conversion and the result
    // widened again for the handle.
    float converted = 0.0f;
    if (!m_pMasterValueConverter->Convert(static_cast<float>(value), converted))
        return false;
    if (!m_pPresetHandle)
        return false;
    // The master value is stored under source id 0 of the current handle. Without a handle the
    // call fails and the value is not remembered for later.
    return m_pPresetHandle->SetLinkLawValue(0, converted);
}

std::vector<CLinkLawEntry> SoundModeHelper::GetLinkLawEntries() {
    if (!m_pPresetHandle)
        return {};
    return m_pPresetHandle->GetLinkLawEntries();
}

std::map<uint32_t, double> SoundModeHelper::GetLinkLawSourceParameterArray() {
    if (!m_pPresetHandle)
        return {};
    return m_pPresetHandle->GetLinkLawSources();
}

bool SoundModeHelper::GetLinkLawForMasterAndTarget(std::vector<uint32_t>& ids,
                                                   std::vector<double>& values) {
    if (!m_pPresetHandle) {
        ZLOGE("%s: m_pPresetHandle is NULL", "GetLinkLawForMasterAndTarget");
        return false;
    }
    // The ordered set removes duplicates and sorts: laws 0->12 and 0->7 give the ids 0, 7, 12. A
    // source shared by several laws is thus read once.
    std::set<uint32_t> all;
    for (const CLinkLawEntry& entry : m_pPresetHandle->GetLinkLawEntries()) {
        all.insert(entry.m_nSourceControlId);
        all.insert(entry.m_nTargetParamId);
    }
    ids.assign(all.begin(), all.end());
    // Sized before data() is taken, since the read writes straight into this buffer. Without any
    // laws both vectors are empty, and the count of 0 permits null pointers. If the read fails,
    // ids stays filled and values holds zeros.
    values.assign(ids.size(), 0.0);
    return Preset_GetParametersArray(static_cast<uint32_t>(ids.size()), ids.data(), values.data(),
                                     kModeCurrent, kModeCurrent, 0, false, false);
}

}  // namespace OrvexFX
