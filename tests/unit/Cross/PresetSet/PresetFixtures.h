// Small preset sets and buffers shared by the preset tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/PresetSet.h"
#include "Cross/PresetSet/PresetUtils.h"
#include "Shared/Utils/ByteIo.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace testing_presets {

struct PresetDef {
    uint32_t om, sm, mask;
    uint8_t priority;
    ParameterMap params;
    uint16_t flags = 0;
};

inline PresetMap MakePresets(const std::vector<PresetDef>& defs, bool isUser = false) {
    PresetFactory factory;
    PresetMap map;
    for (const auto& s : defs) {
        auto p = factory.Create(s.om, s.sm, s.mask, "p" + std::to_string(s.mask), "r", s.flags,
                                s.priority, isUser);
        p->SetParameters(s.params);
        map[{s.om, s.sm, s.mask}] = p;
    }
    return map;
}

// OM 1 / SM 2: base, tags 0x1 and 0x2 (priority 1) and 0x4 (priority 0).
// OM 1 / SM 3 and OM 2 / SM 2: a base preset each. (1, 2) is the default SM of OM 1.
inline std::vector<PresetDef> StandardPresets() {
    return {
        {1, 2, 0, 0, {{10, 1}, {11, 1}}, 1},
        {1, 2, 0x1, 1, {{10, 2}, {12, 2}}},
        {1, 2, 0x2, 1, {{10, 3}, {13, 3}}},
        {1, 2, 0x4, 0, {{11, 4}}},
        {1, 3, 0, 0, {{10, 5}}},
        {2, 2, 0, 0, {{10, 6}}},
    };
}

inline std::shared_ptr<PresetSet> MakeStandardSet() {
    return std::make_shared<PresetSet>(MakePresets(StandardPresets()), PresetMap{},
                                       std::make_shared<PresetHandleFactory>(),
                                       std::make_shared<PresetFactory>());
}

inline bool LogContains(const std::vector<zplatform::LogLine>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const zplatform::LogLine& l) {
        return l.text.find(text) != std::string::npos;
    });
}

// A buffer builder: header, then sections appended one by one.
struct ZpsBuilder {
    std::vector<char> bytes;
    ZpsBuilder() {
        AppendLE(bytes, uint32_t{0x5A415042});
        AppendLE(bytes, uint32_t{0});
    }
    ZpsBuilder& Section(uint8_t id, const std::vector<char>& body) {
        AppendLE(bytes, static_cast<uint32_t>(body.size() + 1));
        AppendLE(bytes, id);
        AppendRaw(bytes, body.data(), body.size());
        return *this;
    }
    std::vector<uint8_t> Done() {
        PatchLE(bytes, 4, static_cast<uint32_t>(bytes.size()));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
};

// Values one after another, little-endian (command payloads).
template <typename... T>
std::vector<uint8_t> Pack(T... values) {
    std::vector<uint8_t> b;
    (AppendLE(b, values), ...);
    return b;
}

// A system preset buffer of these presets.
inline std::vector<uint8_t> SystemBuffer(const std::vector<PresetDef>& defs = StandardPresets()) {
    std::vector<char> presets;
    const PresetMap map = MakePresets(defs);
    AppendLE(presets, static_cast<uint16_t>(map.size()));
    for (const auto& kv : map)
        PresetUtils::AppendPresetRecord(*kv.second, presets);
    return ZpsBuilder().Section(4, presets).Done();
}

}  // namespace testing_presets
}  // namespace OrvexFX
