// Keys and masks that name presets, shared by the preset set, handles and files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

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

// One parameter of a flat parameter list.
struct ParameterEntry {
    uint32_t m_nId;
    double m_dValue;
};

// Parameters as one sorted run of unique (id, value) pairs: lookups are
// binary searches, walks are linear, and overwriting ids that are already
// there never touches the allocator. Presets and handles store their
// parameters this way; the interfaces still speak std::map.
class ParameterList {
  public:
    using const_iterator = std::vector<ParameterEntry>::const_iterator;

    size_t Size() const { return m_v.size(); }
    bool Empty() const { return m_v.empty(); }
    const_iterator begin() const { return m_v.begin(); }
    const_iterator end() const { return m_v.end(); }
    const ParameterEntry* Data() const { return m_v.data(); }

    const ParameterEntry* Find(uint32_t id) const;
    bool Get(uint32_t id, double& value) const;
    bool Has(uint32_t id) const { return Find(id) != nullptr; }
    // Insert or overwrite.
    void Set(uint32_t id, double value);
    bool Erase(uint32_t id);
    // Erases every listed id (any order, repeats allowed) in one pass.
    void Erase(const uint32_t* ids, size_t n);
    void Clear() { m_v.clear(); }
    void Reserve(size_t n) { m_v.reserve(n); }
    void Swap(ParameterList& o) { m_v.swap(o.m_v); }

    // Merges n entries, given in strictly ascending id order by idAt(i) and
    // valueAt(i), over the list: equal ids take the new value, new ids are
    // inserted. Works in place (one growth at most, none when every id is
    // already there).
    template <typename IdAt, typename ValueAt>
    void MergeSorted(size_t n, IdAt idAt, ValueAt valueAt);
    void MergeSorted(const ParameterList& o) {
        MergeSorted(
            o.Size(), [&o](size_t i) { return o.m_v[i].m_nId; },
            [&o](size_t i) { return o.m_v[i].m_dValue; });
    }
    // Ids and values in any order; a repeated id keeps its last value.
    void Merge(const uint32_t* ids, const double* values, size_t n);

  private:
    std::vector<ParameterEntry> m_v;
};

template <typename IdAt, typename ValueAt>
void ParameterList::MergeSorted(size_t n, IdAt idAt, ValueAt valueAt) {
    if (n == 0)
        return;
    // First pass: overwrite the ids that exist and count the new ones.
    const size_t old = m_v.size();
    size_t added = 0;
    for (size_t i = 0, j = 0; j < n;) {
        const uint32_t id = idAt(j);
        if (i < old && m_v[i].m_nId < id) {
            ++i;
        } else if (i < old && m_v[i].m_nId == id) {
            m_v[i++].m_dValue = valueAt(j++);
        } else {
            ++added;
            ++j;
        }
    }
    if (added == 0)
        return;
    // Second pass, from the back: move the old entries up and drop the new
    // ones into the gaps (values of equal ids were written above).
    m_v.resize(old + added);
    size_t w = old + added, i = old, j = n;
    while (j > 0) {
        const uint32_t id = idAt(j - 1);
        if (i > 0 && m_v[i - 1].m_nId > id) {
            m_v[--w] = m_v[--i];
        } else if (i > 0 && m_v[i - 1].m_nId == id) {
            m_v[--w] = m_v[--i];
            --j;
        } else {
            m_v[--w] = ParameterEntry{id, valueAt(j - 1)};
            --j;
        }
    }
}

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
