// Serialises the user side of a preset set (enabled tags and non-empty user
// presets) as a buffer holding one User modes section.
#pragma once

#include <memory>
#include <vector>

#include "Cross/PresetSet/IPresetSet.h"

namespace OrvexFX {

class PresetUtils {
  public:
    // What one item of a preset record can hold: a 16-bit identifier and,
    // for a chunk, a 16-bit length.
    static constexpr uint32_t kMaxItemId = 0xFFFF;
    static constexpr size_t kMaxChunkBytes = 0xFFFF;

    // False, with one error line, when an id is beyond what a user preset
    // file can hold: a parameter that could not be saved is refused when it
    // is set, as a chunk is, rather than lost at the next save.
    static bool ParameterIdsFit(const uint32_t* ids, size_t count);

    static bool GetSerializedUserSectionFromPresetSet(const std::shared_ptr<const IPresetSet>& set,
                                                      std::vector<char>& out);

    // Appends one User modes section (length, id 5, body) holding the given
    // enabled masks and preset records, in the order given.
    static void AppendUserModesSection(const SubtypeMaskMap& enabled,
                                       const std::vector<std::shared_ptr<const IPreset>>& presets,
                                       std::vector<char>& out);

    // One preset record. Values that do not fit their fields are handled the
    // same way by both functions, so sizes and bytes always agree: names and
    // remarks are cut to 255 bytes, parameters and chunks whose identifier
    // exceeds 16 bits and chunks of 64 KiB or more are left out (logged), and
    // at most 65535 items are written. The size field saturates at 65535
    // (readers only log it).
    static size_t PresetRecordSize(const IPreset& preset);
    static void AppendPresetRecord(const IPreset& preset, std::vector<char>& out);
};

}  // namespace OrvexFX
