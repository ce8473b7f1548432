// The large preset file the load benchmarks share: 6 output modes x 8 sound
// modes, a base and 6 tag presets per pair, 500 parameters each (2.2 MB).
#pragma once

#include <cstdint>
#include <vector>

#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/ZpsBufferReader.h"
#include "Shared/Utils/ByteIo.h"

namespace zelm_bench {

constexpr uint32_t kLargeFilePresets = 6 * 8 * 7;

inline std::vector<uint8_t> LargePresetFile() {
    using namespace OrvexFX;
    PresetFactory factory;
    std::vector<char> body;
    uint16_t count = 0;
    AppendLE(body, count);
    for (uint32_t om = 0; om < 6; ++om) {
        for (uint32_t sm = 0; sm < 8; ++sm) {
            for (uint32_t tag = 0; tag <= 6; ++tag) {
                auto p = factory.Create(om, sm, tag == 0 ? 0 : 1u << (tag - 1), "preset", "", 0,
                                        static_cast<uint8_t>(tag), false);
                for (uint32_t id = 0; id < 500; ++id)
                    p->SetParameter(0x100 + id, id * 0.5 + tag);
                PresetUtils::AppendPresetRecord(*p, body);
                ++count;
            }
        }
    }
    PatchLE(body, 0, count);
    std::vector<char> file;
    AppendLE(file, kZpsMagic);
    AppendLE(file, uint32_t{0});
    AppendLE(file, static_cast<uint32_t>(body.size() + 1));
    AppendLE(file, static_cast<uint8_t>(ZPS_SECTION_PRESETS));
    AppendRaw(file, body.data(), body.size());
    PatchLE(file, 4, static_cast<uint32_t>(file.size()));
    return std::vector<uint8_t>(file.begin(), file.end());
}

// `file` padded to `total` bytes with a section the reader skips.
inline std::vector<uint8_t> PaddedPresetFile(std::vector<uint8_t> file, size_t total) {
    using namespace OrvexFX;
    AppendLE(file, static_cast<uint32_t>(total - file.size() - 4));
    AppendLE(file, uint8_t{9});
    file.resize(total, 0);
    PatchLE(file, 4, static_cast<uint32_t>(total));
    return file;
}

}  // namespace zelm_bench
