// The merged, ready-to-apply view of one (OM, SM) for its enabled tags.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Cross/PresetSet/IPreset.h"
#include "Cross/PresetSet/LinkLawEntry.h"
#include "Cross/PresetSet/PresetTypes.h"

namespace OrvexFX {

class IPresetHandleListener {
  public:
    virtual ~IPresetHandleListener() = default;
    virtual void OnPresetHandleChanged(uint32_t om, uint32_t sm) = 0;
};

// Told by a super-preset source whenever its contents change.
class ISuperPresetListener {
  public:
    virtual ~ISuperPresetListener() = default;
    virtual void OnParametersChanged() = 0;
    virtual void OnChunksChanged() = 0;
    virtual void OnLinkLawsChanged() = 0;
    virtual void OnCleared() = 0;
    virtual void OnReloaded() = 0;
};

// An optional extra source merged over a handle's layers. No component of the
// library provides one; it is an extension point.
class ISuperPresetSource {
  public:
    virtual ~ISuperPresetSource() = default;
    virtual ParameterMap GetParameters() const = 0;
    virtual std::vector<CLinkLawEntry> GetLinkLawEntries() const = 0;
    // Asked right after attaching: an empty source changes nothing, so the
    // handle only recalculates and notifies when this is false.
    virtual bool IsEmpty() const = 0;
    virtual void AddListener(const std::shared_ptr<ISuperPresetListener>& listener) = 0;
    virtual void RemoveListener(const std::shared_ptr<ISuperPresetListener>& listener) = 0;
};

class IPresetHandle {
  public:
    virtual ~IPresetHandle() = default;

    virtual uint32_t GetOutputMode() const = 0;
    virtual uint32_t GetSoundMode() const = 0;
    virtual bool GetParameter(uint32_t id, double& value) = 0;
    virtual bool GetParameterArray(const std::vector<uint32_t>& ids, std::vector<double>& values,
                                   bool requireAll) = 0;
    virtual bool GetAllParameters(std::vector<uint32_t>& ids, std::vector<double>& values) = 0;
    virtual ParameterMap GetParameters() = 0;
    virtual ParameterMap GetMergedParameters() = 0;
    virtual size_t GetParameterCount() = 0;
    virtual bool HasParameter(uint32_t id) = 0;
    virtual bool SetSubtypeMask(SubtypeMasks mask) = 0;
    virtual bool SetSubtypeMasks(SubtypeMasks disable, SubtypeMasks enable) = 0;
    virtual SubtypeMasks GetSubtypeMask() const = 0;
    virtual SubtypeMasks GetSupportedSubtypeMasks() const = 0;
    virtual bool GetChunk(uint32_t index, std::vector<uint8_t>& bytes) = 0;
    virtual void Dump() const = 0;
    virtual void NotifyChanged(SubtypeMasks masks) = 0;
    virtual void SetListener(IPresetHandleListener* listener) = 0;
    virtual std::map<uint32_t, uint32_t> GetLinkLawMasterToSource() = 0;
    virtual bool SetLinkLawValue(uint32_t index, double value) = 0;
    virtual bool ClearLinkLawSource(uint32_t index) = 0;
    virtual std::map<uint32_t, double> GetLinkLawSources() const = 0;
    // Whether GetLinkLawSources would give any.
    virtual bool HasLinkLawSources() const { return !GetLinkLawSources().empty(); }
    virtual bool IsLinkLawSimulation() = 0;
    virtual std::vector<CLinkLawEntry> GetLinkLawEntries() = 0;
    virtual void SetSuperPreset(const std::shared_ptr<ISuperPresetSource>& source) = 0;

    // After the fixed operations: what the listener has not been given yet.
    // `all` in: every parameter is wanted. `all` out: every parameter was
    // given (asked for, the first take, or a change since the last take
    // other than of named parameter values); false: only the parameters
    // named by the changes since the last take that the handle still has,
    // ascending, with their values now. Either way they count as taken.
    virtual bool TakeParameters(std::vector<uint32_t>& ids, std::vector<double>& values,
                                bool& all) {
        all = true;
        return GetAllParameters(ids, values);
    }

    // Where a take gave its parameters: `count` ids and values, in the
    // vectors given or lent by the handle (valid until the handle, its set or
    // its presets next change).
    struct TakenParameters {
        const uint32_t* ids = nullptr;
        const double* values = nullptr;
        size_t count = 0;
    };
    // TakeParameters, where the handle may lend what it gives instead of
    // copying it into the vectors (a handle whose parameters are those of a
    // list shared with other handles lends the list's). False when the take
    // failed or gave vectors of different lengths.
    virtual bool TakeParametersLent(std::vector<uint32_t>& ids, std::vector<double>& values,
                                    bool& all, TakenParameters& taken) {
        if (!TakeParameters(ids, values, all) || ids.size() != values.size())
            return false;
        taken = {ids.data(), values.data(), ids.size()};
        return true;
    }
};

}  // namespace OrvexFX
