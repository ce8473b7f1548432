// Parses preset buffers ("BPAZ" header, then sections) into presets, tags and
// enabled masks, then builds or refills a preset set. Buffers come from
// outside: every read is bounded by the buffer, a malformed buffer is
// refused, and no length field can make the reader allocate more than the
// bytes present.
//
// Sections 1 to 5 are read field by field from where their id byte ends, and
// reading goes on where the section's parser stopped: their length field only
// decides whether the section still fits the buffer (files of other writers
// load as long as their fields do). Sections with other ids are skipped to
// the end their length field gives (L - 1 bytes after the id byte).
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

// One section as the reader met it.
struct ZpsSection {
    size_t m_nOffset = 0;  // of its length field
    uint8_t m_nId = 0;
    uint32_t m_nLength = 0;  // the length field: the id byte and the body
    size_t m_nEnd = 0;       // where reading went on after it (or stopped in it)
};

// What the reader reads past without keeping, for tools that must tell a
// file's whole content from what loads. Only values that differ from what
// this system writes are listed.
enum class ZpsIgnoredKind : uint8_t {
    kInformationWord,  // one of the two trailing words of Information (value: the word)
    kSecondWordHigh,   // the high 16 bits of Information's second word (value: the word)
    kUserModesWord,    // the first field of User modes (value: the field)
    kReservedByte,     // a preset record's reserved byte (value: the byte)
    kRecordSize,       // a preset record's size field, not its size (value: the field)
    kParameterLength,  // a parameter item's length field, not 8 (value: the field)
    kUnknownItem,      // an item of a type other than 0 and 3, skipped (value: the type)
    kRepeatedItem,     // a parameter or chunk id given again in a record (value: the id)
    kRepeatedTag,      // a tag number given again (value: the number)
    kRepeatedPreset,   // a preset key given again; the later preset is kept (value: the mask)
    kRepeatedPair,     // an enabled-mask pair given again (value: the mask)
};

struct ZpsIgnored {
    size_t m_nOffset;
    ZpsIgnoredKind m_eKind;
    uint32_t m_nValue;
};

class ZpsBufferReader {
  public:
    // What the reader may hold at its peak, over all buffers it parses: the
    // buffers themselves and what it builds from them, at most kMemoryFactor
    // times their bytes (plus kMemoryAllowance, so that small files with a
    // few presets always load). A buffer whose presets would take more (many
    // tiny records, each a whole preset object) is refused. The cost of each
    // object is estimated from its size, on the generous side.
    static constexpr size_t kMemoryFactor = 4;
    static constexpr size_t kMemoryAllowance = 256u * 1024;

    ZpsBufferReader(std::shared_ptr<IPresetFactory> presetFactory,
                    std::shared_ptr<IPresetSetFactory> presetSetFactory,
                    std::shared_ptr<IPresetHandleFactory> presetHandleFactory);
    virtual ~ZpsBufferReader() = default;

    virtual std::shared_ptr<IPresetSet> Read();
    virtual bool Read(const std::shared_ptr<IPresetSet>& set);
    virtual bool ParseBuffer(const std::vector<uint8_t>& bytes, bool isUserZps);
    // The same on `size` bytes at `data` (ParseBuffer's body).
    bool ParseBytes(const uint8_t* data, size_t size, bool isUserZps);

    // What the parsed buffers held (for tools).
    const PresetMap& GetSystemPresetMap() const { return m_mapSystemPresets; }
    const PresetMap& GetUserPresetMap() const { return m_mapUserPresets; }
    const SubtypeMaskMap& GetEnabledMasks() const { return m_mapEnabledMasks; }
    const TagNameMap& GetTagNames() const { return m_mapTagNames; }
    const ZpsInformation& GetSystemInformation() const { return m_systemInfo; }
    const ZpsInformation& GetUserInformation() const { return m_userInfo; }
    // Sections in the order they were met, across every buffer parsed while
    // ignored values are noted.
    const std::vector<ZpsSection>& GetSections() const { return m_vSections; }
    bool IsSystemLoaded() const { return m_bSystemLoaded; }
    bool IsUserLoaded() const { return m_bUserLoaded; }
    // Where the last ParseBuffer stopped reading: when it failed, the offset
    // of the field it could not read; else the offset of the first section it
    // did not read (the buffer size when it read every section).
    size_t GetStopOffset() const { return m_nStopOffset; }
    // Lists sections (GetSections) and ignored values (GetIgnored) from now
    // on, for tools; off by default, so a hostile buffer of many tiny sections
    // costs no memory.
    void NoteIgnored(bool on) { m_bNoteIgnored = on; }
    const std::vector<ZpsIgnored>& GetIgnored() const { return m_vIgnored; }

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
    std::vector<ZpsSection> m_vSections;
    bool m_bSystemLoaded = false;
    bool m_bUserLoaded = false;
    size_t m_nStopOffset = 0;
    bool m_bNoteIgnored = false;
    std::vector<ZpsIgnored> m_vIgnored;

  private:
    // Counts `bytes` of memory the parse is about to take; false (logged)
    // once the budget of the buffers parsed so far is spent.
    bool Charge(size_t bytes);
    void Ignore(size_t offset, ZpsIgnoredKind kind, uint32_t value) {
        if (m_bNoteIgnored)
            m_vIgnored.push_back({offset, kind, value});
    }
    bool ParseSectionInformation(ByteCursor& in, ZpsInformation& info);
    bool ParseSectionTags(ByteCursor& in);
    bool ParseSectionRemarks(ByteCursor& in, ZpsInformation& info);
    bool ParseSectionPresets(ByteCursor& in);
    bool ParseSectionUserModes(ByteCursor& in);
    std::shared_ptr<IPreset> ParsePreset(ByteCursor& in, bool isUser);
    void NoteRepeatedPreset(const PresetMap& map, const IPreset& preset, size_t offset);
    // Into the map under its key; a preset it replaces is no longer charged.
    void StorePreset(PresetMap& map, std::shared_ptr<IPreset> preset, size_t offset);

    std::vector<uint32_t> m_vParamIds;  // one preset's parameters while it is parsed
    std::vector<double> m_vParamValues;
    size_t m_nChargedListCapacity = 0;  // of the two lists above
    size_t m_nMemoryBudget = kMemoryAllowance;
    size_t m_nMemoryCharged = 0;
    bool m_bOverBudget = false;
};

}  // namespace OrvexFX
