// Merges the base preset and the enabled sub presets of one (OM, SM), system
// and user layer by layer, then applies the link laws. Recalculation is lazy:
// changes only raise flags, readers recalculate.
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

  private:
    class SuperPresetRelay;

    void Recalculate();
    void RebuildLayers();
    void MergeSuperPreset();
    void NotifyListenerChanged();
    void OnSuperPresetChanged();
    bool FlagSet(uint32_t id) const;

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
    ParameterMap m_mapLayeredParameters;
    std::vector<CLinkLawEntry> m_vLayeredEntries;
    ParameterMap m_mapMergedParameters;
    std::vector<CLinkLawEntry> m_vMergedEntries;
    ParameterMap m_mapFinalParameters;
    std::shared_ptr<ISuperPresetSource> m_pSuperPreset;
    std::shared_ptr<SuperPresetRelay> m_pRelay;
};

}  // namespace OrvexFX
