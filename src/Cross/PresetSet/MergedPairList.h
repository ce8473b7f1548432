// The merged parameters and link-law entries of one (OM, SM) for one mask of
// enabled tags: the base preset and the enabled sub presets, system and user
// layer by layer. Every handle of the pair that a set gives out shares one
// list, so a change is merged once however many effects are on the pair;
// each handle lays its own link-law values over it.
//
// Recalculation is lazy: changes only note what changed, Update merges. A
// change that names its ids patches just those; the layers are rebuilt in
// full when the presets or the mask change.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Cross/PresetSet/IPreset.h"
#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/LinkLaws.h"
#include "Cross/PresetSet/PresetTypes.h"

namespace OrvexFX {

class MergedPairList {
  public:
    MergedPairList(uint32_t om, uint32_t sm, const ConstPresetSet& systemPresets,
                   const MutablePresetSet& userPresets);
    MergedPairList(const MergedPairList&) = delete;
    MergedPairList& operator=(const MergedPairList&) = delete;

    uint32_t GetOutputMode() const { return m_om; }
    uint32_t GetSoundMode() const { return m_sm; }

    // A change of the presets under the list, concerning the presets of
    // `masks` (0: the base preset, or all of them). `ids`, when given, are
    // the only parameters it touched. A non-zero `serial` names one change
    // of the set: the list takes it once, however many handles pass it on.
    void NoteChanged(uint64_t serial, SubtypeMasks masks, const std::vector<uint32_t>* ids);
    // Brings the list up to date for the enabled tags `mask`.
    void Update(SubtypeMasks mask) {
        if (mask != m_mask || m_bRebuild || !m_vDirtyIds.empty())
            Refresh(mask);
    }

    // As of the last Update.
    const ParameterList& Parameters() const { return m_layered; }
    const std::vector<CLinkLawEntry>& Entries() const { return *m_pEntries; }
    // The same, for link laws that take them without a copy.
    const std::shared_ptr<const std::vector<CLinkLawEntry>>& SharedEntries() const {
        return m_pEntries;
    }
    // The same as two arrays, ids ascending: made at most once per version,
    // for the handles that lend them to their listeners rather than copy.
    void Arrays(const uint32_t*& ids, const double*& values, size_t& count) {
        if (m_nArraysVersion != m_nVersion)
            MakeArrays();
        ids = m_vArrayIds.data();
        values = m_vArrayValues.data();
        count = m_vArrayIds.size();
    }
    // Whether the merged parameters switch link laws on, and to simulation.
    bool LinkLawsActive() const { return m_bLinkLawsActive; }
    bool LinkLawsSimulation() const { return m_bLinkLawsSimulation; }
    // Whether LinkLaws converts every entry: a handle without link-law
    // values of its own then has nothing to lay over the parameters.
    bool EntriesConvert() const { return m_bEntriesConvert; }
    // Counts the recalculations that changed something.
    uint64_t Version() const { return m_nVersion; }
    // Counts the full rebuilds.
    uint64_t Rebuilds() const { return m_nRebuilds; }
    // The version of the last change that added or removed a parameter, or
    // touched the link-law switches (a rebuild included): the handles lay
    // their link-law values anew.
    uint64_t Reshaped() const { return m_nReshaped; }

    // Serialises chunk 1 for the handles of the list.
    CLinkLawEntrySerializer& Serializer() { return m_serializer; }

    // More changed ids than this between two updates rebuild the layers
    // instead (cheaper than patching them one by one).
    static constexpr size_t kMaxPatchedIds = 64;

  private:
    void Refresh(SubtypeMasks mask);
    void MakeArrays();
    void RebuildLayers();
    void PatchLayers();

    uint32_t m_om;
    uint32_t m_sm;
    std::map<uint32_t, std::shared_ptr<const IPreset>> m_mapSystemPresets;  // by mask
    std::map<uint32_t, std::shared_ptr<const IPreset>> m_mapUserPresets;
    SubtypeMasks m_mask = 0;
    bool m_bRebuild = true;
    uint64_t m_nLastSerial = 0;
    uint64_t m_nVersion = 0;
    uint64_t m_nRebuilds = 0;
    uint64_t m_nReshaped = 0;
    // The layers in merge order: system 0, user 0, system 1, user 1, ...
    std::vector<const IPreset*> m_vLayers;
    ParameterList m_layered;
    // Made anew by each rebuild (handles may still share the last ones).
    std::shared_ptr<const std::vector<CLinkLawEntry>> m_pEntries =
        std::make_shared<const std::vector<CLinkLawEntry>>();
    bool m_bLinkLawsActive = false;
    bool m_bLinkLawsSimulation = false;
    bool m_bEntriesConvert = true;
    // m_layered as arrays, as of version m_nArraysVersion.
    std::vector<uint32_t> m_vArrayIds;
    std::vector<double> m_vArrayValues;
    uint64_t m_nArraysVersion = 0;
    // Ids changed since the last update (when the layers need no rebuild).
    std::vector<uint32_t> m_vDirtyIds;
    // Reused by rebuilds, so that they allocate only when the layers grow.
    std::vector<const IPreset*> m_vSystemLayers;
    std::vector<const IPreset*> m_vUserLayers;
    std::vector<uint32_t> m_vScratchIds;
    std::vector<double> m_vScratchValues;
    LinkLaws m_linkLaws;  // merges the layers' entries
    CLinkLawEntrySerializer m_serializer;
};

}  // namespace OrvexFX
