// Keys and masks that name presets, shared by the preset set, handles and files.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <tuple>

namespace OrvexFX {

// A 32-bit tag mask: 0 is the base preset of a pair, each bit one tag.
using SubtypeMasks = uint32_t;

// Wildcard for signed mode arguments of preset-set operations: every supported mode.
constexpr int MODE_ALL = -3;
// The chunk that carries link-law entries.
constexpr uint32_t ZAAC_LINKLAWS = 1;

struct OmSm {
    uint32_t m_nOutputMode = 0;
    uint32_t m_nSoundMode = 0;

    bool operator<(const OmSm& o) const {
        return std::tie(m_nOutputMode, m_nSoundMode) < std::tie(o.m_nOutputMode, o.m_nSoundMode);
    }
    bool operator==(const OmSm& o) const {
        return m_nOutputMode == o.m_nOutputMode && m_nSoundMode == o.m_nSoundMode;
    }
};

struct OmSmSubtypeMask {
    uint32_t m_nOutputMode = 0;
    uint32_t m_nSoundMode = 0;
    uint32_t m_nSubtypeMask = 0;

    OmSm Pair() const { return OmSm{m_nOutputMode, m_nSoundMode}; }
    bool operator<(const OmSmSubtypeMask& o) const {
        return std::tie(m_nOutputMode, m_nSoundMode, m_nSubtypeMask) <
               std::tie(o.m_nOutputMode, o.m_nSoundMode, o.m_nSubtypeMask);
    }
    bool operator==(const OmSmSubtypeMask& o) const {
        return m_nOutputMode == o.m_nOutputMode && m_nSoundMode == o.m_nSoundMode &&
               m_nSubtypeMask == o.m_nSubtypeMask;
    }
};

// ((current AND NOT disable) OR enable) AND allowed.
SubtypeMasks GetFinalEnabledSubtypeMasks(SubtypeMasks allowed, SubtypeMasks current,
                                         SubtypeMasks disable, SubtypeMasks enable);

class IPreset;

// Presets are unique per key inside one set, so ordering by key gives
// containers a stable, meaningful order (and user files a stable layout).
struct PresetKeyLess {
    bool operator()(const std::shared_ptr<const IPreset>& a,
                    const std::shared_ptr<const IPreset>& b) const;
    bool operator()(const std::shared_ptr<IPreset>& a, const std::shared_ptr<IPreset>& b) const;
};

using ConstPresetSet = std::set<std::shared_ptr<const IPreset>, PresetKeyLess>;
using MutablePresetSet = std::set<std::shared_ptr<IPreset>, PresetKeyLess>;

}  // namespace OrvexFX
