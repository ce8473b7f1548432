// Parses preset buffers ("BPAZ" header, then sections) into presets, tags and
// enabled masks, then builds or refills a preset set. Buffers come from
// outside: every read is bounded, a malformed buffer is refused, and no
// length field can make the reader allocate more than the bytes present.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Cross/PresetSet/PresetFactory.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

constexpr uint32_t kZpsMagic = 0x5A415042;  // "BPAZ"

enum ZpsSectionId : uint8_t {
    ZPS_SECTION_INFORMATION = 1,
    ZPS_SECTION_TAGS = 2,
    ZPS_SECTION_REMARKS = 3,
    ZPS_SECTION_PRESETS = 4,
    ZPS_SECTION_USER_MODES = 5,
};

enum ZpsItemType : uint8_t {
    ZPS_ITEM_PARAMETER = 0,
    ZPS_ITEM_CHUNK = 3,
};

// The Information and Remarks sections of one kind of buffer. The system
// keeps them for tools and does not act on them.
struct ZpsInformation {
    bool m_bHasInformation = false;
    uint32_t m_nFirstWord = 0;
    uint8_t m_aBytes[4] = {0, 0, 0, 0};
    uint16_t m_nSecondWord = 0;  // only the low 16 bits are kept
    bool m_bHasRemarks = false;
    std::string m_strRemarks;
};

class ZpsBufferReader {
  public:
    ZpsBufferReader(std::shared_ptr<IPresetFactory> presetFactory,
                    std::shared_ptr<IPresetSetFactory> presetSetFactory,
                    std::shared_ptr<IPresetHandleFactory> presetHandleFactory);
    virtual ~ZpsBufferReader() = default;

    virtual std::shared_ptr<IPresetSet> Read();
    virtual bool Read(const std::shared_ptr<IPresetSet>& set);
    virtual bool ParseBuffer(const std::vector<uint8_t>& bytes, bool isUserZps);

    // What the parsed buffers held (for tools).
    const PresetMap& GetSystemPresetMap() const { return m_mapSystemPresets; }
    const PresetMap& GetUserPresetMap() const { return m_mapUserPresets; }
    const SubtypeMaskMap& GetEnabledMasks() const { return m_mapEnabledMasks; }
    const TagNameMap& GetTagNames() const { return m_mapTagNames; }
    const ZpsInformation& GetSystemInformation() const { return m_systemInfo; }
    const ZpsInformation& GetUserInformation() const { return m_userInfo; }
    // Section ids in the order they were met, across every parsed buffer.
    const std::vector<uint8_t>& GetSectionIds() const { return m_vSectionIds; }
    bool IsSystemLoaded() const { return m_bSystemLoaded; }
    // Where the last failed ParseBuffer stopped: the offset of the field it could not read.
    size_t GetErrorOffset() const { return m_nErrorOffset; }
    bool IsUserLoaded() const { return m_bUserLoaded; }

  protected:
    void SetupPresetSet(const std::shared_ptr<IPresetSet>& set);
    // A new set from everything parsed so far, set up.
    std::shared_ptr<IPresetSet> CreatePresetSet();

    std::shared_ptr<IPresetFactory> m_pPresetFactory;
    std::shared_ptr<IPresetSetFactory> m_pPresetSetFactory;
    std::shared_ptr<IPresetHandleFactory> m_pPresetHandleFactory;
    TagNameMap m_mapTagNames;
    PresetMap m_mapSystemPresets;
    PresetMap m_mapUserPresets;
    SubtypeMaskMap m_mapEnabledMasks;
    ZpsInformation m_systemInfo;
    ZpsInformation m_userInfo;
    std::vector<uint8_t> m_vSectionIds;
    bool m_bSystemLoaded = false;
    bool m_bUserLoaded = false;
    size_t m_nErrorOffset = 0;

  private:
    bool ParseSectionInformation(ByteCursor& in, ZpsInformation& info);
    bool ParseSectionTags(ByteCursor& in);
    bool ParseSectionRemarks(ByteCursor& in, ZpsInformation& info);
    bool ParseSectionPresets(ByteCursor& in);
    bool ParseSectionUserModes(ByteCursor& in);
    std::shared_ptr<IPreset> ParsePreset(ByteCursor& in, bool isUser);
};

}  // namespace OrvexFX
