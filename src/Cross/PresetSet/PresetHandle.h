// The view of one (OM, SM) that a listener holds: the merged parameters of
// the base preset and the enabled sub presets (a MergedPairList, shared by
// the handles of a pair that one set gives out), with this handle's link-law
// values laid over them. Recalculation is lazy: changes only raise flags,
// readers recalculate. The handle also records which parameters changed
// since its listener last took them (TakeParameters), so that a change of a
// few values reaches the engine as those values.
#pragma once

#include <map>

#include "Cross/PresetSet/IPresetHandle.h"
#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/LinkLaws.h"
#include "Cross/PresetSet/MergedPairList.h"

namespace OrvexFX {

class PresetHandle : public IPresetHandle {
  public:
    PresetHandle(uint32_t om, uint32_t sm, SubtypeMasks supportedMask,
                 const ConstPresetSet& systemPresets, const MutablePresetSet& userPresets,
                 std::shared_ptr<CLinkLawEntrySerializer> serializer,
                 std::shared_ptr<LinkLaws> linkLaws);
    // A handle over a list shared with other handles of the pair (without
    // link laws given, the handle keeps its own).
    PresetHandle(std::shared_ptr<MergedPairList> list, SubtypeMasks supportedMask,
                 std::shared_ptr<LinkLaws> linkLaws = nullptr) noexcept;
    ~PresetHandle() override;
    PresetHandle(const PresetHandle&) = delete;
    PresetHandle& operator=(const PresetHandle&) = delete;

    uint32_t GetOutputMode() const override { return m_om; }
    uint32_t GetSoundMode() const override { return m_sm; }
    bool GetParameter(uint32_t id, double& value) override;
    bool GetParameterArray(const std::vector<uint32_t>& ids, std::vector<double>& values,
                           bool requireAll) override;
    bool GetAllParameters(std::vector<uint32_t>& ids, std::vector<double>& values) override;
    ParameterMap GetParameters() override;
    ParameterMap GetMergedParameters() override;
    size_t GetParameterCount() override;
    bool HasParameter(uint32_t id) override;
    bool SetSubtypeMask(SubtypeMasks mask) override { return SetSubtypeMasks(0xFFFFFFFF, mask); }
    bool SetSubtypeMasks(SubtypeMasks disable, SubtypeMasks enable) override;
    SubtypeMasks GetSubtypeMask() const override { return m_subTypeMask; }
    SubtypeMasks GetSupportedSubtypeMasks() const override { return m_nSupportedMask; }
    bool GetChunk(uint32_t index, std::vector<uint8_t>& bytes) override;
    void Dump() const override;
    void NotifyChanged(SubtypeMasks masks) override;
    void SetListener(IPresetHandleListener* listener) override { m_pListener = listener; }
    std::map<uint32_t, uint32_t> GetLinkLawMasterToSource() override;
    bool SetLinkLawValue(uint32_t index, double value) override;
    bool ClearLinkLawSource(uint32_t index) override;
    std::map<uint32_t, double> GetLinkLawSources() const override;
    bool HasLinkLawSources() const override;
    bool IsLinkLawSimulation() override;
    std::vector<CLinkLawEntry> GetLinkLawEntries() override;
    void SetSuperPreset(const std::shared_ptr<ISuperPresetSource>& source) override;
    bool TakeParameters(std::vector<uint32_t>& ids, std::vector<double>& values,
                        bool& all) override;
    bool TakeParametersLent(std::vector<uint32_t>& ids, std::vector<double>& values, bool& all,
                            TakenParameters& taken) override;

    // The set's notification: NotifyChanged for change `serial` of the set,
    // which touched only `ids` when they are given (see MergedPairList).
    void OnSetChanged(uint64_t serial, SubtypeMasks masks, const std::vector<uint32_t>* ids);

    // Makes `handle` in place what a new handle over `list` would be (no
    // listener, link-law values or super preset; everything to take), for a
    // set given a handle that its caller held the only reference to: the
    // block it lives in serves again instead of being freed and allocated.
    static void Renew(PresetHandle& handle, std::shared_ptr<MergedPairList> list,
                      SubtypeMasks supportedMask);
    // Counts the renewals: a registration of the handle made before the
    // last one names a handle that is gone.
    uint64_t Renewals() const { return m_nRenewals; }

    // More changed ids than this between two takes hand over every parameter.
    static constexpr size_t kMaxTakenIds = MergedPairList::kMaxPatchedIds;

  private:
    class SuperPresetRelay;

    void Recalculate();
    void MergeSuperPreset();
    // What the listener has to take after a change other than of named ids.
    void UntakenAll() {
        m_bUntakenAll = true;
        m_vUntakenIds.clear();
    }
    void NoteUntaken(uint32_t id);
    // TakeParameters after the recalculation.
    void TakeRecalculated(std::vector<uint32_t>& ids, std::vector<double>& values, bool& all);
    // Logs the link-law state; with `relay`, lays the link-law values anew.
    void ApplyLinkLaws(bool relay);
    void NotifyListenerChanged();
    void OnSuperPresetChanged();
    bool FlagSet(uint32_t id) const;
    // Before link laws: the layers, with the super preset over them when there is one.
    const ParameterList& Merged() const {
        return m_pSuperPreset ? m_merged : m_pList->Parameters();
    }
    const std::vector<CLinkLawEntry>& MergedEntries() const {
        return m_pSuperPreset ? m_vMergedEntries : m_pList->Entries();
    }
    // The final parameters, ascending: the merged ones with the link-law values over them.
    template <typename Fn>
    void ForEachFinal(Fn fn) const;
    bool FindFinal(uint32_t id, double& value) const;
    // The final parameters into the two arrays (after a recalculation).
    void CopyFinal(std::vector<uint32_t>& ids, std::vector<double>& values) const;

    uint32_t m_om;
    uint32_t m_sm;
    SubtypeMasks m_nSupportedMask;
    std::shared_ptr<MergedPairList> m_pList;
    std::shared_ptr<CLinkLawEntrySerializer> m_pLinkLawSerializer;  // null: the list's
    // The link laws given at construction, else the handle's own.
    std::shared_ptr<LinkLaws> m_pGivenLinkLaws;
    LinkLaws m_ownLinkLaws;
    LinkLaws* m_pLinkLaws;
    SubtypeMasks m_subTypeMask = 0;
    IPresetHandleListener* m_pListener = nullptr;
    bool m_bSuperPresetChanged = false;
    bool m_bLinkLawSourcesChanged = false;
    // The list's counters as this handle last saw them (see MergedPairList).
    uint64_t m_nSeenVersion = 0;
    uint64_t m_nSeenRebuilds = 0;
    uint64_t m_nSeenReshaped = 0;
    bool m_bSeenAny = false;
    ParameterList m_merged;  // used only with a super preset
    std::vector<CLinkLawEntry> m_vMergedEntries;
    // Link-law source and target values laid over the merged parameters
    // (empty unless link laws are active and not in simulation).
    ParameterList m_overlay;
    size_t m_nFinalCount = 0;
    // What the listener has not taken yet: every parameter, or these ids.
    bool m_bUntakenAll = true;
    std::vector<uint32_t> m_vUntakenIds;
    std::shared_ptr<ISuperPresetSource> m_pSuperPreset;
    std::shared_ptr<SuperPresetRelay> m_pRelay;  // made with the first super preset
    // Ids a read missed that were logged already, ascending: a handle lives
    // while its pair is in use, and a tuner polling a pair that lacks an id
    // gets the warning once for that pair, not once per read. At most
    // kMaxReportedMissing are kept; further misses are not logged.
    static constexpr size_t kMaxReportedMissing = 256;
    std::vector<uint32_t> m_vReportedMissing;
    uint64_t m_nRenewals = 0;
};

}  // namespace OrvexFX
