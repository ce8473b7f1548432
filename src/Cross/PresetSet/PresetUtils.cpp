/*
 * Turns the enabled tags and non-empty user presets of a set into one byte buffer: a file head,
 * then a single section with a tag table and the preset records. The total size goes out before
 * the records exist, so it is computed first. Sizing and writing share the same item plan and
 * string clipping, and any change to the record layout must be made in both. Section and record
 * lengths are instead patched in once their content is appended.
 */
#include "Cross/PresetSet/PresetUtils.h"

#include "Cross/PresetSet/ZpsBufferReader.h"
#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

namespace {

constexpr size_t kMaxPString = 255;
constexpr size_t kMaxItems = 0xFFFF;
constexpr size_t kRecordHead = 16;  // size .. flags (14) and the two string length bytes
// Id (2 bytes), item type (1) and payload length (2).
constexpr size_t kItemHead = 5;

// The items of a preset that fit the file format, in the order they are written.
struct RecordPlan {
    std::vector<std::pair<uint16_t, double>> parameters;
    std::vector<std::pair<uint16_t, const std::vector<uint8_t>*>> chunks;
    size_t itemBytes = 0;
};

// Parameters are planned first, so chunks get only what they leave of the 16-bit item count. The
// plan points into the chunks map, which must outlive it.
RecordPlan Plan(const IPreset& preset, const ParameterMap& params, const ChunkMap& chunks,
                bool log) {
    RecordPlan plan;
    for (const auto& kv : params) {
        if (plan.parameters.size() >= kMaxItems)
            break;
        if (kv.first > PresetUtils::kMaxItemId) {
            if (log)
                ZLOGE("parameter %u does not fit a preset file, not written", kv.first);
            continue;
        }
        plan.parameters.emplace_back(static_cast<uint16_t>(kv.first), kv.second);
        plan.itemBytes += kItemHead + 8;
    }
    for (const auto& kv : chunks) {
        if (plan.parameters.size() + plan.chunks.size() >= kMaxItems)
            break;
        if (kv.first > PresetUtils::kMaxItemId || kv.second.size() > PresetUtils::kMaxChunkBytes) {
            if (log) {
                ZLOGE("chunk %u (%zu bytes) does not fit a preset file, not written", kv.first,
                      kv.second.size());
            }
            continue;
        }
        plan.chunks.emplace_back(static_cast<uint16_t>(kv.first), &kv.second);
        plan.itemBytes += kItemHead + kv.second.size();
    }
    return plan;
}

size_t Clip(const std::string& s) {
    return std::min(s.size(), kMaxPString);
}

}  // namespace

// One id too large refuses the whole list; an empty list fits.
bool PresetUtils::ParameterIdsFit(const uint32_t* ids, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (ids[i] > kMaxItemId) {
            ZPLOGE("parameter %u does not fit a user preset file (ids up to %u), refused", ids[i],
                   kMaxItemId);
            return false;
        }
    }
    return true;
}

// Plans without logging, since writing the same preset reports the items left out.
size_t PresetUtils::PresetRecordSize(const IPreset& preset) {
    const ParameterMap params = preset.GetParameters();
    const ChunkMap chunks = preset.GetChunks();
    return kRecordHead + Clip(preset.GetName()) + Clip(preset.GetRemarks()) +
           Plan(preset, params, chunks, false).itemBytes;
}

void PresetUtils::AppendPresetRecord(const IPreset& preset, std::vector<char>& out) {
    const ParameterMap params = preset.GetParameters();
    const ChunkMap chunks = preset.GetChunks();
    const RecordPlan plan = Plan(preset, params, chunks, true);
    // Offsets are relative to this point because out may already hold earlier records.
    const size_t start = out.size();
    AppendLE(out, uint16_t{0});
    AppendLE(out, static_cast<uint8_t>(preset.GetOutputMode()));
    AppendLE(out, static_cast<uint8_t>(preset.GetSoundMode()));
    AppendLE(out, preset.GetSubtypeMask());
    AppendLE(out, static_cast<uint16_t>(plan.parameters.size() + plan.chunks.size()));
    AppendLE(out, preset.GetPriority());
    AppendLE(out, uint8_t{0});
    AppendLE(out, preset.GetFlags());
    for (const std::string* s : {&preset.GetName(), &preset.GetRemarks()}) {
        AppendLE(out, static_cast<uint8_t>(Clip(*s)));
        AppendRaw(out, s->data(), Clip(*s));
    }
    for (const auto& p : plan.parameters) {
        AppendLE(out, p.first);
        AppendLE(out, static_cast<uint8_t>(ZPS_ITEM_PARAMETER));
        AppendLE(out, uint16_t{8});
        AppendLE(out, p.second);
    }
    for (const auto& c : plan.chunks) {
        AppendLE(out, c.first);
        AppendLE(out, static_cast<uint8_t>(ZPS_ITEM_CHUNK));
        AppendLE(out, static_cast<uint16_t>(c.second->size()));
        AppendRaw(out, c.second->data(), c.second->size());
    }
    // The size field does not count its own two bytes: a preset with empty strings and one
    // parameter takes 16 + 13 = 29 bytes and stores 27.
    const size_t after = out.size() - start - 2;
    PatchLE(out, start, static_cast<uint16_t>(std::min<size_t>(after, 0xFFFF)));
}

// Appends to whatever out holds. Both counts are capped at what their 16-bit fields can hold, and
// the loops stop at the same caps so that counts and content agree.
void PresetUtils::AppendUserModesSection(const SubtypeMaskMap& enabled,
                                         const std::vector<std::shared_ptr<const IPreset>>& presets,
                                         std::vector<char>& out) {
    const size_t sectionStart = out.size();
    const size_t tagCount = std::min<size_t>(enabled.size(), 0xFFFF);
    const size_t presetCount = std::min<size_t>(presets.size(), 0xFFFF);
    AppendLE(out, uint32_t{0});  // section length, patched below
    AppendLE(out, static_cast<uint8_t>(ZPS_SECTION_USER_MODES));
    AppendLE(out, uint16_t{0});
    ZLOGD("Write The number of User enabled subtypeMask %d", static_cast<int>(tagCount));
    AppendLE(out, static_cast<uint16_t>(tagCount));
    size_t written = 0;
    for (const auto& kv : enabled) {
        if (written++ == tagCount)
            break;
        ZLOGD("Write Saved user tag om [%d] sm [%d] tag [0x%08x]", kv.first.m_nOutputMode,
              kv.first.m_nSoundMode, kv.second);
        AppendLE(out, static_cast<uint16_t>(kv.first.m_nOutputMode));
        AppendLE(out, static_cast<uint16_t>(kv.first.m_nSoundMode));
        AppendLE(out, kv.second);
    }
    AppendLE(out, static_cast<uint16_t>(presetCount));
    for (size_t i = 0; i < presetCount; ++i) {
        presets[i]->Dump();
        AppendPresetRecord(*presets[i], out);
    }
    // The length leaves out its own four bytes.
    PatchLE(out, sectionStart, static_cast<uint32_t>(out.size() - sectionStart - 4));
}

// A null set returns false and leaves out as it was; otherwise its old content is replaced.
bool PresetUtils::GetSerializedUserSectionFromPresetSet(
    const std::shared_ptr<const IPresetSet>& set, std::vector<char>& out) {
    ZLOG_ENTER();
    if (!set) {
        ZLOGE("pPresetSet is NULL");
        return false;
    }
    const SubtypeMaskMap enabled = set->GetAllEnabledSubtypeMasks();
    // Holds shared pointers, so the presets outlive the temporary set they are read from and the
    // sizing and writing passes see the same list.
    std::vector<std::shared_ptr<const IPreset>> presets;
    for (const auto& p : set->GetUserPresets()) {
        if (presets.size() >= 0xFFFF)
            break;  // the count field holds no more
        if (!p->IsEmpty())
            presets.push_back(p);
    }
    // The tag table's count is 16 bits too.
    const size_t tagCount = std::min<size_t>(enabled.size(), 0xFFFF);
    // 19 is the magic, total size and section length (4 each), section type (1), the zero field
    // and the two counts (2 each); a tag row is 2 + 2 + 4 bytes. Two tags and one 29-byte record
    // give 19 + 16 + 29 = 64, with a section length of 52.
    size_t totalSize = 19 + 8 * tagCount;
    for (const auto& p : presets)
        totalSize += PresetRecordSize(*p);
    ZLOGD("totalSize %u", static_cast<uint32_t>(totalSize));

    out.clear();
    out.reserve(totalSize);
    AppendLE(out, kZpsMagic);
    AppendLE(out, static_cast<uint32_t>(totalSize));
    AppendUserModesSection(enabled, presets, out);
    return true;
}

}  // namespace OrvexFX
