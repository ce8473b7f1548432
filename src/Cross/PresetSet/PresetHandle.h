// Merges the base preset and the enabled sub presets of one (OM, SM), system
// and user layer by layer, then applies the link laws. Recalculation is lazy:
// changes only raise flags, readers recalculate. A change that names its ids
// (see NoteChangedIds) patches just those ids of the merged parameters; the
// layers are rebuilt in full only when the presets or the mask change.
#pragma once

#include <map>

#include "Cross/PresetSet/IPresetHandle.h"
#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/LinkLaws.h"

namespace OrvexFX {

class PresetHandle : public IPresetHandle {
  public:
    PresetHandle(uint32_t om, uint32_t sm, SubtypeMasks supportedMask,
                 const ConstPresetSet& systemPresets, const MutablePresetSet& userPresets,
                 std::shared_ptr<CLinkLawEntrySerializer> serializer,
                 std::shared_ptr<LinkLaws> linkLaws);
    ~PresetHandle() override;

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
    bool IsLinkLawSimulation() override;
    std::vector<CLinkLawEntry> GetLinkLawEntries() override;
    void SetSuperPreset(const std::shared_ptr<ISuperPresetSource>& source) override;

    // The set's side channel: the ids whose values the next NotifyChanged
    // concerns (nothing else of the layers changed). The list must stay valid
    // until that call, which consumes it; without one a notification rebuilds
    // the layers.
    void NoteChangedIds(const std::vector<uint32_t>* ids) { m_pPendingIds = ids; }

    // More changed ids than this between two reads rebuild the layers instead
    // (cheaper than patching them one by one).
    static constexpr size_t kMaxPatchedIds = 64;

  private:
    class SuperPresetRelay;

    void Recalculate();
    void RebuildLayers();
    void PatchLayers();
    void MergeSuperPreset();
    // Logs the link-law state; with `relay`, lays the link-law values anew.
    void ApplyLinkLaws(bool relay);
    void NotifyListenerChanged();
    void OnSuperPresetChanged();
    bool FlagSet(uint32_t id) const;
    // Before link laws: the layers, with the super preset over them when there is one.
    const ParameterList& Merged() const { return m_pSuperPreset ? m_merged : m_layered; }
    const std::vector<CLinkLawEntry>& MergedEntries() const {
        return m_pSuperPreset ? m_vMergedEntries : m_vLayeredEntries;
    }
    // The final parameters, ascending: the merged ones with the link-law values over them.
    template <typename Fn>
    void ForEachFinal(Fn fn) const;
    bool FindFinal(uint32_t id, double& value) const;

    uint32_t m_om;
    uint32_t m_sm;
    SubtypeMasks m_nSupportedMask;
    std::map<OmSmSubtypeMask, std::shared_ptr<const IPreset>> m_mapSystemPresets;
    std::map<OmSmSubtypeMask, std::shared_ptr<const IPreset>> m_mapUserPresets;
    std::shared_ptr<CLinkLawEntrySerializer> m_pLinkLawSerializer;
    std::shared_ptr<LinkLaws> m_pLinkLaws;
    SubtypeMasks m_subTypeMask = 0;
    IPresetHandleListener* m_pListener = nullptr;
    bool m_bPresetsChanged = true;
    bool m_bSuperPresetChanged = false;
    bool m_bLinkLawSourcesChanged = false;
    // The layers in merge order: system 0, user 0, system 1, user 1, ...
    std::vector<const IPreset*> m_vLayers;
    ParameterList m_layered;
    std::vector<CLinkLawEntry> m_vLayeredEntries;
    ParameterList m_merged;  // used only with a super preset
    std::vector<CLinkLawEntry> m_vMergedEntries;
    // Link-law source and target values laid over the merged parameters
    // (empty unless link laws are active and not in simulation).
    ParameterList m_overlay;
    size_t m_nFinalCount = 0;
    // Ids changed since the last recalculation (when the layers need no rebuild).
    std::vector<uint32_t> m_vDirtyIds;
    const std::vector<uint32_t>* m_pPendingIds = nullptr;
    // Reused by rebuilds, so that they allocate only when the layers grow.
    std::vector<const IPreset*> m_vSystemLayers;
    std::vector<const IPreset*> m_vUserLayers;
    std::vector<uint32_t> m_vScratchIds;
    std::vector<double> m_vScratchValues;
    std::shared_ptr<ISuperPresetSource> m_pSuperPreset;
    std::shared_ptr<SuperPresetRelay> m_pRelay;
    // Ids a read missed that were logged already, ascending: a handle lives
    // while its pair is in use, and a tuner polling a pair that lacks an id
    // gets the warning once for that pair, not once per read. At most
    // kMaxReportedMissing are kept; further misses are not logged.
    static constexpr size_t kMaxReportedMissing = 256;
    std::vector<uint32_t> m_vReportedMissing;
};

}  // namespace OrvexFX
