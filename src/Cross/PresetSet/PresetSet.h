// The preset set: system presets as read, one user twin per system preset,
// tags per pair and the registry of live handles. Not locked: callers
// serialise (the effects manager does).
#pragma once

#include <functional>
#include <memory>

#include "Cross/PresetSet/IPresetSet.h"
#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/PresetHandle.h"

namespace OrvexFX {

class PresetSet : public IPresetSet {
  public:
    PresetSet(const PresetMap& systemPresets, const PresetMap& userPresets,
              std::shared_ptr<IPresetHandleFactory> presetHandleFactory,
              std::shared_ptr<IPresetFactory> presetFactory);

    void SetPresets(const PresetMap& systemPresets, bool isSystemPresetValid,
                    const PresetMap& userPresets, bool isUserPresetValid) override;
    void SetEnabledSubtypeMasks(const SubtypeMaskMap& masks) override { m_mapEnabledMasks = masks; }
    ConstPresetSet GetSystemPresets() const override;
    ConstPresetSet GetUserPresets() const override;
    std::shared_ptr<const IPreset> GetSystemPreset(uint32_t om, uint32_t sm,
                                                   uint32_t mask) const override;
    std::shared_ptr<IPreset> GetUserPreset(uint32_t om, uint32_t sm, uint32_t mask) const override;
    bool SetParameter(uint32_t id, double value, int om, int sm, SubtypeMasks masks,
                      bool add) override;
    bool SetParameterArray(const std::vector<uint32_t>& ids, const std::vector<double>& values,
                           int om, int sm, SubtypeMasks masks, bool add) override;
    bool SetParameterArray(const ParameterMap& parameters, int om, int sm, SubtypeMasks masks,
                           bool add) override;
    bool SetChunk(uint32_t id, const std::vector<uint8_t>& bytes, int om, int sm,
                  SubtypeMasks masks) override;
    std::shared_ptr<IPresetHandle> RequestPresetHandle(uint32_t om, uint32_t sm) override;
    std::shared_ptr<IPresetHandle> RenewPresetHandle(
        uint32_t om, uint32_t sm, std::shared_ptr<IPresetHandle>& spent) override;
    bool ClearParameter(uint32_t id, int om, int sm, SubtypeMasks masks, bool add) override;
    bool ClearParameterArray(const std::vector<uint32_t>& ids, int om, int sm, SubtypeMasks masks,
                             bool add) override;
    void ClearUserPresets() override;
    bool IsSupported(uint32_t om, uint32_t sm) const override;
    bool IsDefaultSoundMode(uint32_t om, uint32_t sm) const override;
    bool FinishSetup() override { return true; }
    void Dump() const override;
    bool DumpPresets(uint32_t om, uint32_t sm) const override;
    uint32_t GetSupportedSubtypeMasks(uint32_t om, uint32_t sm) const override;
    SubtypeMaskMap GetAllSupportedSubtypeMasks() const override { return m_mapSupportedMasks; }
    SubtypeMaskMap GetAllEnabledSubtypeMasks() const override { return m_mapEnabledMasks; }
    uint32_t GetEnabledSubtypeMasks(uint32_t om, uint32_t sm) const override;
    std::set<uint32_t> GetSupportedOutputModes() const override { return m_setOutputModes; }
    std::set<uint32_t> GetSupportedSoundModes() const override { return m_setSoundModes; }
    std::set<OmSm> GetSupportedOmSm() const override { return m_setOmSm; }
    bool SetSubtypeMasks(int om, int sm, SubtypeMasks mask) override {
        return SetSubtypeMasksEx(om, sm, 0xFFFFFFFF, mask);
    }
    bool SetSubtypeMasksEx(int om, int sm, SubtypeMasks disable, SubtypeMasks enable) override;
    bool GetDefaultParametersArray(const std::vector<uint32_t>& ids, ParameterMap& out, uint32_t om,
                                   uint32_t sm, SubtypeMasks mask, bool useEnabledMasks,
                                   bool requireAll) const override;
    bool IsPresetsLoaded() const override;
    void SetTagNames(const TagNameMap& names) override { m_mapTagNames = names; }
    TagNameMap GetTagNames() const override { return m_mapTagNames; }

    std::shared_ptr<IPresetSet> NewLoadTarget() const override;
    bool TakeLoaded(IPresetSet& target) override;
    void AddLoadListener(IPresetSetListener* listener) override;
    void RemoveLoadListener(IPresetSetListener* listener) override;

    // The pairs an operation with signed mode arguments acts on.
    std::set<OmSm> Targets(int om, int sm) const;

  private:
    // A registered handle; `incremental` is set when it takes the changed ids
    // of a parameter change (the library's own handles do).
    // `renewals` is the handle's count when registered: a handle renewed
    // since is gone for this registration.
    struct HandleRef {
        std::weak_ptr<IPresetHandle> handle;
        PresetHandle* incremental;
        uint64_t renewals;
        bool Gone() const {
            return handle.expired() ||
                   (incremental != nullptr && incremental->Renewals() != renewals);
        }
    };
    using HandleList = std::vector<HandleRef>;
    // One operation's working lists: sorted unique changed ids with their
    // values, the target pairs. Kept by the set and reused, so that a change
    // allocates nothing once they have grown; an operation started while
    // another runs (from a listener) gets fresh ones.
    struct Scratch {
        std::vector<OmSm> targets;
        std::vector<uint32_t> ids;
        std::vector<double> values;
        std::vector<uint32_t> restIds;
        std::vector<double> restValues;
        std::vector<uint8_t> taken;
        ParameterList sorter;
    };
    class ScratchScope;

    void InitPresetSet();
    void ClearAll();
    void ClearSystemPresetsWithoutNotification();
    void ClearUserPresetsWithoutNotification();
    void CollectTargets(int om, int sm, std::vector<OmSm>& out) const;
    static void SetChange(Scratch& s, const uint32_t* ids, const double* values, size_t n);
    bool SetParameterArrayForPair(Scratch& s, const OmSm& pair, SubtypeMasks masks, bool add);
    bool ClearParameterArrayForPair(const std::vector<uint32_t>& ids, const OmSm& pair,
                                    SubtypeMasks masks, bool add);
    bool SetChunkForPair(uint32_t id, const std::vector<uint8_t>& bytes, const OmSm& pair,
                         SubtypeMasks masks);
    bool ApplyParameterChange(Scratch& s, int om, int sm, SubtypeMasks masks, bool add);
    // Applies `fn` to the user presets of a supported pair whose mask shares a
    // bit with `masks` (and to the base preset when `includeBase`).
    bool ForEachUserPresetOfPair(const OmSm& pair, SubtypeMasks masks, bool includeBase,
                                 const std::function<void(IPreset&)>& fn);
    // `ids`, when given, are the only parameters the change touched: the
    // handles patch just those (an empty list: no parameter changed).
    void NotifyPresetHandlesChanged(const std::vector<OmSm>& pairs, SubtypeMasks masks,
                                    const std::vector<uint32_t>* ids = nullptr);
    void SetPresetHandlesSubtypeMasks(const OmSm& pair);
    // Drops the expired registrations of every pair (not during a walk).
    void PurgeExpired();
    // Drops the lists of the pairs: the presets under them were replaced.
    void ForgetPairLists() { m_mapPairLists.clear(); }
    // RequestPresetHandle, out of `spent` where it can be renewed.
    std::shared_ptr<IPresetHandle> MakePresetHandle(uint32_t om, uint32_t sm,
                                                    std::shared_ptr<IPresetHandle>& spent);
    template <typename Fn>
    void ForEachLiveHandle(const OmSm& pair, Fn fn);
    // Runs `step` on every target pair; notifies the targets when one succeeded.
    template <typename Fn>
    bool ForEachTarget(Scratch& s, int om, int sm, SubtypeMasks masks, SubtypeMasks notifyMasks,
                       const std::vector<uint32_t>* ids, Fn step);

    // The inputs of the last load, never changed in place: a load target
    // shares them.
    std::shared_ptr<const PresetMap> m_pSystemPresets;
    std::shared_ptr<const PresetMap> m_pUserPresetsInput;
    std::map<OmSmSubtypeMask, std::shared_ptr<IPreset>> m_mapUserPresets;
    std::map<OmSm, ConstPresetSet> m_mapSystemPresetsByOmSm;
    std::map<OmSm, MutablePresetSet> m_mapUserPresetsByOmSm;
    std::map<uint32_t, MutablePresetSet> m_mapUserPresetsByOm;
    std::map<uint32_t, MutablePresetSet> m_mapUserPresetsBySm;
    SubtypeMaskMap m_mapSupportedMasks;
    SubtypeMaskMap m_mapEnabledMasks;
    // The live handles by pair. Nothing looks handles up by output or sound
    // mode alone, so they are registered by pair only.
    std::map<OmSm, HandleList> m_mapHandlesByOmSm;
    // Registrations held (live or expired) and the live ones at the last
    // purge: a purge runs when the first have doubled, so that it costs a
    // constant share of each request.
    size_t m_nRegistrations = 0;
    size_t m_nLiveAtPurge = 0;
    // The merged list of each pair while one of its handles lives, and of
    // the last kIdleListsKept pairs whose handles are all gone (told of every
    // change as the handles are, so that a device going back to one of them
    // finds it merged), with the pair's supported tags: a pair with a list is
    // supported (the lists are forgotten whenever the presets change), so a
    // new handle of it needs no other lookup.
    struct PairList {
        std::shared_ptr<MergedPairList> list;
        SubtypeMasks supported;
        uint64_t lastUse;
    };
    static constexpr size_t kIdleListsKept = 4;
    // Drops the least recently used lists without handles beyond kIdleListsKept.
    void TrimIdleLists();
    std::map<OmSm, PairList> m_mapPairLists;
    uint64_t m_nPairListUses = 0;
    // Numbers the change notifications, so that a list shared by several
    // handles takes each change once.
    uint64_t m_nChangeSerial = 0;
    TagNameMap m_mapTagNames;
    std::set<uint32_t> m_setOutputModes;
    std::set<uint32_t> m_setSoundModes;
    std::set<OmSm> m_setOmSm;
    std::shared_ptr<IPresetHandleFactory> m_pPresetHandleFactory;
    // The factory when it is the library's own: its handles share the lists.
    PresetHandleFactory* m_pSharingFactory = nullptr;
    // Set when that factory is exactly the library's own, whose handles a
    // renewal makes as it would.
    bool m_bRenewsHandles = false;
    std::shared_ptr<IPresetFactory> m_pPresetFactory;
    bool m_bLoaded = false;
    CLinkLawEntrySerializer m_linkLawSerializer;  // sizes chunk 1 as a user preset stores it
    Scratch m_scratch;
    int m_nScratchDepth = 0;
    // Handle walks in progress: expired registrations are purged after the last one ends.
    int m_nWalkDepth = 0;
    bool m_bPurgePending = false;
    std::vector<IPresetSetListener*> m_vLoadListeners;
    // Counts the loads taken; a target remembers the count of its set and
    // which set made it.
    uint64_t m_nLoadCount = 0;
    const PresetSet* m_pTargetOf = nullptr;
};

}  // namespace OrvexFX
