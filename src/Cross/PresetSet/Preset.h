// The preset of the file (system presets) and of the user's modifications.
#pragma once

#include "Cross/PresetSet/IPreset.h"
#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/PresetTypes.h"

namespace OrvexFX {

class Preset : public IPreset {
  public:
    Preset(uint32_t om, uint32_t sm, uint32_t subtypeMask, const std::string& name,
           const std::string& remarks, uint16_t flags, uint8_t priority,
           std::shared_ptr<CLinkLawEntrySerializer> serializer);

    void SetParameter(uint32_t id, double value) override;
    void SetParameters(const std::vector<uint32_t>& ids,
                       const std::vector<double>& values) override;
    void SetParameters(const ParameterMap& parameters) override;
    bool GetParameter(uint32_t id, double& value) const override;
    bool GetParameters(const std::vector<uint32_t>& ids,
                       std::vector<double>& values) const override;
    bool GetAllParameters(std::vector<uint32_t>& ids, std::vector<double>& values) const override;
    ParameterMap GetParameters() const override;
    bool HasParameter(uint32_t id) const override { return m_parameters.Has(id); }
    void ClearParameter(uint32_t id) override { m_parameters.Erase(id); }
    void ClearParameters(const std::vector<uint32_t>& ids) override;
    void ClearAllParameters() override { m_parameters.Clear(); }
    void SetChunk(uint32_t id, const std::vector<uint8_t>& bytes) override;
    bool GetChunk(uint32_t id, std::vector<uint8_t>& bytes) const override;
    ChunkMap GetChunks() const override { return m_mapChunks; }
    std::vector<uint32_t> GetChunkIds() const override;
    size_t GetChunkCount() const override { return m_mapChunks.size(); }
    void ClearChunk(uint32_t id) override;
    void ClearAllChunks() override { m_mapChunks.clear(); }
    void ClearAll() override;
    bool IsDefault() const override { return (m_nFlags & 1) != 0; }
    const std::string& GetName() const override { return m_strName; }
    const std::string& GetRemarks() const override { return m_strRemarks; }
    uint32_t GetOutputMode() const override { return m_nOutputMode; }
    uint32_t GetSoundMode() const override { return m_nSoundMode; }
    uint32_t GetSubtypeMask() const override { return m_nSubtypeMask; }
    uint8_t GetPriority() const override { return m_nPriority; }
    uint16_t GetFlags() const override { return m_nFlags; }
    size_t GetParameterCount() const override { return m_parameters.Size(); }
    bool IsEmpty() const override { return m_parameters.Empty() && m_mapChunks.empty(); }
    void Dump() const override;
    const IPreset& Self() const override { return *this; }
    IPreset& Self() override { return *this; }
    std::shared_ptr<IPreset> Clone() const override;
    std::vector<CLinkLawEntry> GetLinkLawEntries() const override { return m_vLinkLawEntries; }
    void DumpLinkLawEntries() const override;

    // The parameters in place, ascending by id (for walks that need no copy).
    const ParameterList& Parameters() const { return m_parameters; }

  protected:
    // Copies everything that Clone carries into `copy`.
    void CopyInto(Preset& copy) const;

    uint32_t m_nOutputMode;
    uint32_t m_nSoundMode;
    uint32_t m_nSubtypeMask;
    std::string m_strName;
    std::string m_strRemarks;
    uint16_t m_nFlags;
    uint8_t m_nPriority;
    std::shared_ptr<CLinkLawEntrySerializer> m_pLinkLawSerializer;
    ParameterList m_parameters;
    ChunkMap m_mapChunks;
    std::vector<CLinkLawEntry> m_vLinkLawEntries;
};

// A user preset's chunk 1 always starts with the reset entry, so the user's
// link laws replace those of every layer below.
class UserPreset : public Preset {
  public:
    using Preset::Preset;
    void SetChunk(uint32_t id, const std::vector<uint8_t>& bytes) override;

    // The bytes a user preset stores when given `bytes` as chunk `id`: chunk
    // 1 gains the reset entry at its front (and is written anew), others are
    // kept as they are.
    static std::vector<uint8_t> StoredChunk(uint32_t id, const std::vector<uint8_t>& bytes,
                                            CLinkLawEntrySerializer& serializer);
    std::shared_ptr<IPreset> Clone() const override;
};

}  // namespace OrvexFX
