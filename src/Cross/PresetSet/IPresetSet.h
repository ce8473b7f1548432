// Every system preset of a preset file, the user's modifications of each, the
// enabled tags per pair and the live handles.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Cross/PresetSet/IPreset.h"
#include "Cross/PresetSet/IPresetHandle.h"
#include "Cross/PresetSet/PresetTypes.h"

namespace OrvexFX {

using PresetMap = std::map<OmSmSubtypeMask, std::shared_ptr<const IPreset>>;
using SubtypeMaskMap = std::map<OmSm, uint32_t>;
using TagNameMap = std::map<uint8_t, std::string>;

// Told once when a load has replaced the content of the set it listens to.
class IPresetSetListener {
  public:
    virtual ~IPresetSetListener() = default;
    virtual void OnPresetSetLoaded() = 0;
};

class IPresetSet {
  public:
    virtual ~IPresetSet() = default;

    virtual void SetPresets(const PresetMap& systemPresets, bool isSystemPresetValid,
                            const PresetMap& userPresets, bool isUserPresetValid) = 0;
    virtual void SetEnabledSubtypeMasks(const SubtypeMaskMap& masks) = 0;
    virtual ConstPresetSet GetSystemPresets() const = 0;
    virtual ConstPresetSet GetUserPresets() const = 0;
    virtual std::shared_ptr<const IPreset> GetSystemPreset(uint32_t om, uint32_t sm,
                                                           uint32_t mask) const = 0;
    virtual std::shared_ptr<IPreset> GetUserPreset(uint32_t om, uint32_t sm,
                                                   uint32_t mask) const = 0;
    virtual bool SetParameter(uint32_t id, double value, int om, int sm, SubtypeMasks masks,
                              bool addNonexistingParamsInSubPresetToBasePreset) = 0;
    virtual bool SetParameterArray(const std::vector<uint32_t>& ids,
                                   const std::vector<double>& values, int om, int sm,
                                   SubtypeMasks masks,
                                   bool addNonexistingParamsInSubPresetToBasePreset) = 0;
    virtual bool SetParameterArray(const ParameterMap& parameters, int om, int sm,
                                   SubtypeMasks masks,
                                   bool addNonexistingParamsInSubPresetToBasePreset) = 0;
    virtual bool SetChunk(uint32_t id, const std::vector<uint8_t>& bytes, int om, int sm,
                          SubtypeMasks masks) = 0;
    virtual std::shared_ptr<IPresetHandle> RequestPresetHandle(uint32_t om, uint32_t sm) = 0;
    // RequestPresetHandle for a caller done with `spent`: a set may make the
    // new handle out of it when the caller holds the only reference. `spent`
    // is taken (reset) only when a handle is returned.
    virtual std::shared_ptr<IPresetHandle> RenewPresetHandle(
        uint32_t om, uint32_t sm, std::shared_ptr<IPresetHandle>& spent) {
        std::shared_ptr<IPresetHandle> handle = RequestPresetHandle(om, sm);
        if (handle)
            spent.reset();
        return handle;
    }
    virtual bool ClearParameter(uint32_t id, int om, int sm, SubtypeMasks masks,
                                bool addNonexistingParamsInSubPresetToBasePreset) = 0;
    virtual bool ClearParameterArray(const std::vector<uint32_t>& ids, int om, int sm,
                                     SubtypeMasks masks,
                                     bool addNonexistingParamsInSubPresetToBasePreset) = 0;
    virtual void ClearUserPresets() = 0;
    virtual bool IsSupported(uint32_t om, uint32_t sm) const = 0;
    virtual bool IsDefaultSoundMode(uint32_t om, uint32_t sm) const = 0;
    virtual bool FinishSetup() = 0;
    virtual void Dump() const = 0;
    virtual bool DumpPresets(uint32_t om, uint32_t sm) const = 0;
    virtual uint32_t GetSupportedSubtypeMasks(uint32_t om, uint32_t sm) const = 0;
    virtual SubtypeMaskMap GetAllSupportedSubtypeMasks() const = 0;
    virtual SubtypeMaskMap GetAllEnabledSubtypeMasks() const = 0;
    virtual uint32_t GetEnabledSubtypeMasks(uint32_t om, uint32_t sm) const = 0;
    virtual std::set<uint32_t> GetSupportedOutputModes() const = 0;
    virtual std::set<uint32_t> GetSupportedSoundModes() const = 0;
    virtual std::set<OmSm> GetSupportedOmSm() const = 0;
    virtual bool SetSubtypeMasks(int om, int sm, SubtypeMasks mask) = 0;
    virtual bool SetSubtypeMasksEx(int om, int sm, SubtypeMasks disable, SubtypeMasks enable) = 0;
    virtual bool GetDefaultParametersArray(const std::vector<uint32_t>& ids, ParameterMap& out,
                                           uint32_t om, uint32_t sm, SubtypeMasks mask,
                                           bool useEnabledMasks, bool requireAll) const = 0;
    virtual bool IsPresetsLoaded() const = 0;
    virtual void SetTagNames(const TagNameMap& names) = 0;
    virtual TagNameMap GetTagNames() const = 0;

    // ---- Loads, after the operations above ----
    // A load is built aside and only then put into the shared set, so that a
    // load that fails changes nothing. NewLoadTarget gives a set holding what
    // a load builds on: this set's system presets, the user presets of its
    // last load and its tag names (shared, not copied; no handles, no
    // listeners). A reader fills it (SetPresets and the setup calls).
    virtual std::shared_ptr<IPresetSet> NewLoadTarget() const = 0;
    // Puts the content of a target of this set, filled since, into this set
    // in place. The handles requested before are forgotten (they served the
    // old content) and every listener is told once. False, with nothing
    // changed, when `target` is not a target of this set or this set took
    // another load after the target was made.
    virtual bool TakeLoaded(IPresetSet& target) = 0;
    virtual void AddLoadListener(IPresetSetListener* listener) = 0;
    virtual void RemoveLoadListener(IPresetSetListener* listener) = 0;
};

}  // namespace OrvexFX
