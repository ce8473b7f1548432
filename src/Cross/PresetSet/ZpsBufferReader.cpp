#include "Cross/PresetSet/ZpsBufferReader.h"

#include <algorithm>
#include <set>

#include "Cross/PresetSet/Preset.h"
#include "Log/OrvexLog.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

// A null factory is replaced by the default one, so the other methods use these pointers without
// checking them.
ZpsBufferReader::ZpsBufferReader(std::shared_ptr<IPresetFactory> presetFactory,
                                 std::shared_ptr<IPresetSetFactory> presetSetFactory,
                                 std::shared_ptr<IPresetHandleFactory> presetHandleFactory)
    : m_pPresetFactory(presetFactory ? std::move(presetFactory)
                                     : std::make_shared<PresetFactory>()),
      m_pPresetSetFactory(presetSetFactory ? std::move(presetSetFactory)
                                           : std::make_shared<PresetSetFactory>()),
      m_pPresetHandleFactory(presetHandleFactory ? std::move(presetHandleFactory)
                                                 : std::make_shared<PresetHandleFactory>()) {}

// Needs a system buffer that parsed to its end; with a user buffer alone the result is null.
std::shared_ptr<IPresetSet> ZpsBufferReader::Read() {
    ZLOG_ENTER();
    return m_bSystemLoaded ? CreatePresetSet() : nullptr;
}

std::shared_ptr<IPresetSet> ZpsBufferReader::CreatePresetSet() {
    auto set =
        m_pPresetSetFactory->Create(m_mapSystemPresets, m_mapUserPresets, m_pPresetHandleFactory);
    if (set)
        SetupPresetSet(set);
    return set;
}

// Unlike the other Read, this one also works with only one kind of buffer parsed: the two flags
// tell the set which of the maps come from a completed parse.
bool ZpsBufferReader::Read(const std::shared_ptr<IPresetSet>& set) {
    ZLOG_ENTER();
    if (!set)
        return false;
    set->SetPresets(m_mapSystemPresets, m_bSystemLoaded, m_mapUserPresets, m_bUserLoaded);
    SetupPresetSet(set);
    return true;
}

// FinishSetup comes last, once the masks and any tag names are in the set.
void ZpsBufferReader::SetupPresetSet(const std::shared_ptr<IPresetSet>& set) {
    set->SetEnabledSubtypeMasks(m_mapEnabledMasks);
    // Tag names come with the system presets: a user buffer alone (which has
    // no tags section) keeps those of the set.
    if (m_bSystemLoaded)
        set->SetTagNames(m_mapTagNames);
    set->FinishSetup();
}

namespace {

// Estimated heap cost of the objects a parse builds, malloc's own header
// (16 bytes an allocation) included.
constexpr size_t kAllocation = 16;
// 48 bytes in all, charged once for each new map entry on top of its key and value.
constexpr size_t kMapNode = 32 + kAllocation;  // red-black node header
// A preset: the object with its shared control block, its own link-law
// serializer, and its node in the reader's map.
constexpr size_t kPresetCost = sizeof(UserPreset) + 16 + kAllocation +
                               sizeof(CLinkLawEntrySerializer) + 16 + kAllocation + kMapNode +
                               sizeof(OmSmSubtypeMask) + sizeof(std::shared_ptr<IPreset>);
constexpr size_t kParameterCost = sizeof(ParameterEntry);  // the list is sized exactly
// Covers the map node, the id and the vector object; the chunk's bytes are added where it is
// parsed.
constexpr size_t kChunkCost = kMapNode + sizeof(uint32_t) + sizeof(std::vector<uint8_t>);
// One decoded link-law entry: the object and its two point vectors.
constexpr size_t kLinkLawEntryCost = sizeof(CLinkLawEntry) + 3 * kAllocation;
// Divides a chunk's length to bound how many entries it can decode into.
constexpr size_t kSmallestLinkLawRecord = 24;

// A length of 15 costs nothing extra, while 16 costs 16 + 1 + 16 = 33 bytes: text, terminator and
// allocation header.
size_t StringCost(size_t length) {
    return length < 16 ? 0 : length + 1 + kAllocation;  // beyond the in-place buffer
}

// What a parsed preset was charged for its object, texts and parameters
// (its chunks are left out: what they were charged stays charged).
size_t ReplacedPresetCost(const IPreset& preset) {
    return kPresetCost + StringCost(preset.GetName().size()) +
           StringCost(preset.GetRemarks().size()) + preset.GetParameterCount() * kParameterCost;
}

}  // namespace

// The amount charged never exceeds the budget, so the subtraction cannot wrap. The first refusal
// is final for this reader: later requests fail too, even small ones or after another buffer has
// raised the budget, and only the first is logged.
bool ZpsBufferReader::Charge(size_t bytes) {
    if (!m_bOverBudget && bytes <= m_nMemoryBudget - m_nMemoryCharged) {
        m_nMemoryCharged += bytes;
        return true;
    }
    if (!m_bOverBudget) {
        ZLOGE("preset data would take more than %zu bytes of memory (%zu times its size), refused",
              m_nMemoryBudget, kMemoryFactor);
        m_bOverBudget = true;
    }
    return false;
}

void ZpsBufferReader::StorePreset(PresetMap& map, std::shared_ptr<IPreset> preset, size_t offset) {
    NoteRepeatedPreset(map, *preset, offset);
    PresetMap::mapped_type& slot =
        map[{preset->GetOutputMode(), preset->GetSoundMode(), preset->GetSubtypeMask()}];
    if (slot) {
        // The earlier preset of that key goes: only what stays is counted.
        m_nMemoryCharged -= std::min(m_nMemoryCharged, ReplacedPresetCost(*slot));
    }
    slot = std::move(preset);
}

bool ZpsBufferReader::ParseBuffer(const std::vector<uint8_t>& bytes, bool isUserZps) {
    return ParseBytes(bytes.data(), bytes.size(), isUserZps);
}

bool ZpsBufferReader::ParseBytes(const uint8_t* data, size_t size, bool isUserZps) {
    ZLOG_ENTER();
    ZLOGD("%s: isUserZps = %s", "ParseBuffer", BoolToLowerString(isUserZps));
    ByteCursor in(data, size);
    uint32_t magic = 0;
    m_nStopOffset = 0;
    // The buffer itself is one of the kMemoryFactor shares.
    const size_t share = size * (kMemoryFactor - 1);
    m_nMemoryBudget += std::min(share, SIZE_MAX - m_nMemoryBudget);
    if (!in.Read(magic) || magic != kZpsMagic) {
        ZLOGE("read bpaz tag 0x%u fail", magic);
        return false;
    }
    uint32_t totalSize = 0;
    if (!in.Read(totalSize) || totalSize > size) {
        m_nStopOffset = 4;
        ZLOGE("size in zps %u does not match the real size %u", totalSize,
              static_cast<uint32_t>(size));
        return false;
    }
    ZpsInformation& info = isUserZps ? m_userInfo : m_systemInfo;
    while (true) {
        const size_t sectionStart = in.Pos();
        m_nStopOffset = sectionStart;
        uint32_t length = 0;
        uint8_t id = 0;
        if (!in.Read(length) || !in.Read(id))
            break;
        // L counts the id byte and the body; a section that would run past the
        // end of the buffer ends the parse (successfully) before it. An L of 0
        // cannot hold even the id byte: it is taken as an empty body.
        const size_t bodyLength = length == 0 ? 0 : length - size_t{1};
        if (bodyLength > in.Remaining())
            break;
        if (m_bNoteIgnored)
            m_vSections.push_back({sectionStart, id, length, in.Pos()});
        bool ok = true;
        switch (id) {
            case ZPS_SECTION_INFORMATION:
                ok = ParseSectionInformation(in, info);
                break;
            case ZPS_SECTION_TAGS:
                ok = ParseSectionTags(in);
                break;
            case ZPS_SECTION_REMARKS:
                ok = ParseSectionRemarks(in, info);
                break;
            case ZPS_SECTION_PRESETS:
                ok = ParseSectionPresets(in);
                break;
            case ZPS_SECTION_USER_MODES:
                ok = ParseSectionUserModes(in);
                break;
            default:
                in.Skip(bodyLength);  // fits: checked above
                break;
        }
        if (m_bNoteIgnored)
            m_vSections.back().m_nEnd = in.Pos();
        if (!ok) {
            // Reads that fail do not move the position: it names the field.
            m_nStopOffset = in.Pos();
            return false;
        }
    }
    (isUserZps ? m_bUserLoaded : m_bSystemLoaded) = true;
    return true;
}

// Reads 20 bytes into locals before storing any of them, so a truncated section leaves info
// unchanged. A second section of this kind overwrites the first.
bool ZpsBufferReader::ParseSectionInformation(ByteCursor& in, ZpsInformation& info) {
    uint32_t first = 0, second = 0, ignored[2] = {0, 0};
    uint8_t b[4] = {0, 0, 0, 0};
    const size_t at = in.Pos();
    if (!in.Read(first) || !in.Read(b[0]) || !in.Read(b[1]) || !in.Read(b[2]) || !in.Read(b[3]) ||
        !in.Read(second) || !in.Read(ignored[0]) || !in.Read(ignored[1])) {
        ZLOGE("ParseSectionInformation error");
        return false;
    }
    // The second word starts after the 4-byte first word and the four single bytes, hence offset
    // 8; the two ignored words follow at 12 and 16.
    if ((second >> 16) != 0)
        Ignore(at + 8, ZpsIgnoredKind::kSecondWordHigh, second);
    for (size_t i = 0; i < 2; ++i) {
        if (ignored[i] != 0)
            Ignore(at + 12 + 4 * i, ZpsIgnoredKind::kInformationWord, ignored[i]);
    }
    info.m_bHasInformation = true;
    info.m_nFirstWord = first;
    std::memcpy(info.m_aBytes, b, sizeof(b));
    info.m_nSecondWord = static_cast<uint16_t>(second);
    return true;
}

// A repeated number takes the later name. Both lookups must come before the assignment, which
// would itself create the entry.
bool ZpsBufferReader::ParseSectionTags(ByteCursor& in) {
    uint8_t count = 0;
    if (!in.Read(count)) {
        ZLOGE("ParseSectionTags parse count error");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t number = 0;
        std::string name;
        const size_t at = in.Pos();
        if (!in.Read(number) || !in.ReadPString(name)) {
            ZLOGE("ParseSectionTags parse value or name error");
            return false;
        }
        ZLOGD("SectionTags %d %s", number, name.c_str());
        // Only a new number adds a map node, so a repeated one is not charged.
        if (m_mapTagNames.count(number) == 0 && !Charge(kMapNode + 32 + StringCost(name.size())))
            return false;
        if (m_mapTagNames.count(number) != 0)
            Ignore(at, ZpsIgnoredKind::kRepeatedTag, number);
        m_mapTagNames[number] = name;
    }
    return true;
}

bool ZpsBufferReader::ParseSectionRemarks(ByteCursor& in, ZpsInformation& info) {
    std::string remarks;
    if (!in.ReadPString(remarks)) {
        ZLOGE("ParseSectionRemarks error");
        return false;
    }
    info.m_bHasRemarks = true;
    info.m_strRemarks = remarks;
    return true;
}

bool ZpsBufferReader::ParseSectionPresets(ByteCursor& in) {
    uint16_t count = 0;
    if (!in.Read(count)) {
        ZLOGE("ParseSectionPresets read count error");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = in.Pos();
        auto preset = ParsePreset(in, false);
        if (!preset) {
            ZLOGE("ParseSectionPresets parse preset error");
            return false;
        }
        StorePreset(m_mapSystemPresets, std::move(preset), at);
    }
    return true;
}

bool ZpsBufferReader::ParseSectionUserModes(ByteCursor& in) {
    uint16_t ignored = 0, tagCount = 0;
    if (!in.Read(ignored) || !in.Read(tagCount)) {
        ZLOGE("ParseSectionUserModes error");
        return false;
    }
    if (ignored != 0)
        Ignore(in.Pos() - 4, ZpsIgnoredKind::kUserModesWord, ignored);
    ZLOGD("User tags (%d)", tagCount);
    for (uint32_t i = 0; i < tagCount; ++i) {
        uint16_t om = 0, sm = 0;
        uint32_t mask = 0;
        if (!in.Read(om) || !in.Read(sm) || !in.Read(mask)) {
            ZLOGE("ParseSectionUserModes error");
            return false;
        }
        ZLOGD("ZpsReader::ParseSectionUserModes Loaded user om [%d] sm [%d] tag [0x%08x]", om, sm,
              mask);
        if (m_mapEnabledMasks.count({om, sm}) != 0) {
            Ignore(in.Pos() - 8, ZpsIgnoredKind::kRepeatedPair, mask);
        } else if (!Charge(kMapNode + sizeof(OmSm) + sizeof(uint32_t))) {
            return false;
        }
        m_mapEnabledMasks[{om, sm}] = mask;
    }
    uint16_t presetCount = 0;
    if (!in.Read(presetCount)) {
        ZLOGE("ParseSectionUserModes error");
        return false;
    }
    ZLOGD("User presets (%d)", presetCount);
    for (uint32_t i = 0; i < presetCount; ++i) {
        const size_t at = in.Pos();
        auto preset = ParsePreset(in, true);
        if (!preset) {
            ZLOGE("ParseSectionPresets error");
            return false;
        }
        StorePreset(m_mapUserPresets, std::move(preset), at);
    }
    return true;
}

// Builds one preset from a record: fixed fields, name and remarks, then the items. Chunks go to
// the preset as they are met, while parameters are collected and set together at the end. The item
// count, not the size field, decides where the record ends. Null means a short read, a spent
// budget or a factory that gave no preset, and makes the callers fail the whole buffer.
std::shared_ptr<IPreset> ZpsBufferReader::ParsePreset(ByteCursor& in, bool isUser) {
    uint16_t size = 0, itemCount = 0, flags = 0;
    uint8_t om = 0, sm = 0, priority = 0, reserved = 0;
    uint32_t mask = 0;
    std::string name, remarks;
    const size_t start = in.Pos();
    if (!in.Read(size) || !in.Read(om) || !in.Read(sm) || !in.Read(mask) || !in.Read(itemCount) ||
        !in.Read(priority) || !in.Read(reserved) || !in.Read(flags) || !in.ReadPString(name) ||
        !in.ReadPString(remarks)) {
        return nullptr;
    }
    ZLOGD(
        "ZpsBufferReader::ParsePreset : size %d outputMode %d soundMode %d subTypeMask %u "
        "parametersCount %d",
        size, om, sm, mask, itemCount);
    // Charged before the factory runs, so a record beyond the budget never becomes an object.
    if (!Charge(kPresetCost + StringCost(name.size()) + StringCost(remarks.size())))
        return nullptr;
    auto preset = m_pPresetFactory->Create(om, sm, mask, name, remarks, flags, priority, isUser);
    if (!preset)
        return nullptr;
    // The fields before this byte take 2 + 1 + 1 + 4 + 2 + 1 = 11 bytes.
    if (reserved != 0)
        Ignore(start + 11, ZpsIgnoredKind::kReservedByte, reserved);
    // Collected flat, reserved from the count but never beyond what the
    // remaining bytes can hold (13 bytes a parameter item); the lists are the
    // reader's own and reused, so a preset costs no allocation per parameter.
    m_vParamIds.clear();
    m_vParamValues.clear();
    // A count of 65535 with 130 bytes left reserves room for 10 parameters, not 65535. Clearing
    // keeps the capacity gained from earlier presets.
    m_vParamIds.reserve(std::min<size_t>(itemCount, in.Remaining() / 13));
    m_vParamValues.reserve(m_vParamIds.capacity());
    // Two sets, because a parameter and a chunk may share an id without being repeats of each
    // other.
    std::set<uint16_t> paramIds, chunkIds;  // only filled while ignored values are noted
    for (uint32_t i = 0; i < itemCount; ++i) {
        uint16_t id = 0, length = 0;
        uint8_t type = 0;
        const size_t at = in.Pos();
        bool ok = in.Read(id) && in.Read(type) && in.Read(length);
        if (ok && type == ZPS_ITEM_PARAMETER) {
            // The length field follows the 2-byte id and the 1-byte type, hence offset 3. A wrong
            // value is noted but does not fail the record.
            if (length != sizeof(double))
                Ignore(at + 3, ZpsIgnoredKind::kParameterLength, length);
            if (m_bNoteIgnored && !paramIds.insert(id).second)
                Ignore(at, ZpsIgnoredKind::kRepeatedItem, id);
            double value = 0;  // always 8 bytes, whatever the length field says
            ok = Charge(kParameterCost) && in.Read(value);
            if (ok) {
                m_vParamIds.push_back(id);
                m_vParamValues.push_back(value);
            }
        } else if (ok && type == ZPS_ITEM_CHUNK) {
            if (m_bNoteIgnored && !chunkIds.insert(id).second)
                Ignore(at, ZpsIgnoredKind::kRepeatedItem, id);
            // Stored once, and chunk 1 also decoded into link-law entries
            // (with the serializer's own copy of the bytes).
            size_t cost = kChunkCost + kAllocation + length;
            // A 48-byte chunk is charged for 48 / 24 + 2 = 4 decoded entries; the extra two cover
            // the rounding down and leave a margin.
            if (id == ZAAC_LINKLAWS)
                cost += length + (length / kSmallestLinkLawRecord + 2) * kLinkLawEntryCost;
            std::vector<uint8_t> bytes;
            // The charge comes first, so the bytes are copied only if they fit the budget.
            ok = Charge(cost) && in.ReadBytes(length, bytes);
            if (ok)
                preset->SetChunk(id, bytes);
        } else if (ok) {
            Ignore(at, ZpsIgnoredKind::kUnknownItem, type);
            // An unknown type relies on its length field to reach the next item, and fails if that
            // runs past the buffer.
            ok = in.Skip(length);
        }
        if (!ok) {
            ZLOGE("ParsePreset error");
            return nullptr;
        }
    }
    // The lists are kept from one preset to the next: only their growth
    // costs (with the sorted copy that SetParameters may make of them).
    const size_t listCapacity =
        m_vParamIds.capacity() * (sizeof(uint32_t) + sizeof(ParameterEntry)) +
        m_vParamValues.capacity() * sizeof(double);
    // Holds the largest capacity paid for so far: a preset that fits the existing lists adds
    // nothing, and a larger one pays only the difference.
    if (listCapacity > m_nChargedListCapacity) {
        if (!Charge(listCapacity - m_nChargedListCapacity))
            return nullptr;
        m_nChargedListCapacity = listCapacity;
    }
    // This system writes the record's size, or 0xFFFF when it does not fit.
    const size_t recordSize = std::min<size_t>(in.Pos() - start - 2, 0xFFFF);
    if (size != recordSize)
        Ignore(start, ZpsIgnoredKind::kRecordSize, size);
    preset->SetParameters(m_vParamIds, m_vParamValues);  // a repeated id keeps its last value
    return preset;
}

// Looks the key up only while ignored values are noted, which spares normal loads the search. The
// offset is that of the later record.
void ZpsBufferReader::NoteRepeatedPreset(const PresetMap& map, const IPreset& preset,
                                         size_t offset) {
    if (m_bNoteIgnored &&
        map.count({preset.GetOutputMode(), preset.GetSoundMode(), preset.GetSubtypeMask()}) != 0)
        Ignore(offset, ZpsIgnoredKind::kRepeatedPreset, preset.GetSubtypeMask());
}

}  // namespace OrvexFX
