/*
 * Combines tag masks, edits the flat parameter list and orders presets by key. Lookups in the list
 * are binary searches, so each change must leave it in strictly ascending id order: a single
 * insert goes in at the search position, an erase keeps the order of what remains, and a bulk
 * merge is sorted and made unique before MergeSorted sees it.
 */
#include "Cross/PresetSet/PresetTypes.h"

#include <algorithm>

#include "Cross/PresetSet/IPreset.h"
#include "Log/OrvexLog.h"

namespace OrvexFX {

// Enable is applied after disable, so a bit in both ends up set; bits outside allowed are dropped
// and logged, not refused. With allowed 0x3, current 0x1, disable 0xFFFFFFFF and enable 0x6 the
// result is 0x2.
SubtypeMasks GetFinalEnabledSubtypeMasks(SubtypeMasks allowed, SubtypeMasks current,
                                         SubtypeMasks disable, SubtypeMasks enable) {
    const SubtypeMasks final = ((current & ~disable) | enable) & allowed;
    if (enable != 0 && (enable & allowed) != enable) {
        ZPLOGD("GetFinalEnabledSubtypeMasks trying to set not-supported tag. Final tag [0x%08x]",
               final);
    }
    ZPLOGD(
        "GetFinalEnabledSubtypeMasks tag disable [0x%08x] tag enable [0x%08x] tag "
        "allowed[0x%08x]. Final tag [0x%08x]",
        disable, enable, allowed, final);
    return final;
}

namespace {
bool IdLess(const ParameterEntry& e, uint32_t id) {
    return e.m_nId < id;
}
}  // namespace

// The pointer goes into the vector, so a later insert or erase can invalidate it.
const ParameterEntry* ParameterList::Find(uint32_t id) const {
    auto it = std::lower_bound(m_v.begin(), m_v.end(), id, IdLess);
    return it != m_v.end() && it->m_nId == id ? &*it : nullptr;
}

bool ParameterList::Get(uint32_t id, double& value) const {
    const ParameterEntry* e = Find(id);
    if (e == nullptr)
        return false;
    value = e->m_dValue;
    return true;
}

void ParameterList::Set(uint32_t id, double value) {
    auto it = std::lower_bound(m_v.begin(), m_v.end(), id, IdLess);
    if (it != m_v.end() && it->m_nId == id) {
        it->m_dValue = value;
    } else {
        m_v.insert(it, ParameterEntry{id, value});
    }
}

bool ParameterList::Erase(uint32_t id) {
    auto it = std::lower_bound(m_v.begin(), m_v.end(), id, IdLess);
    if (it == m_v.end() || it->m_nId != id)
        return false;
    m_v.erase(it);
    return true;
}

void ParameterList::Erase(const uint32_t* ids, size_t n) {
    // A few ids are erased singly without allocating; more are worth a sorted copy, since each
    // single erase shifts the tail.
    if (n <= 4) {
        for (size_t i = 0; i < n; ++i)
            Erase(ids[i]);
        return;
    }
    std::vector<uint32_t> sorted(ids, ids + n);
    std::sort(sorted.begin(), sorted.end());
    m_v.erase(std::remove_if(m_v.begin(), m_v.end(),
                             [&sorted](const ParameterEntry& e) {
                                 return std::binary_search(sorted.begin(), sorted.end(), e.m_nId);
                             }),
              m_v.end());
}

void ParameterList::Merge(const uint32_t* ids, const double* values, size_t n) {
    // The test is strict because MergeSorted would insert a repeated new id twice.
    bool ascending = true;
    for (size_t i = 1; i < n && ascending; ++i)
        ascending = ids[i - 1] < ids[i];
    if (ascending) {
        MergeSorted(
            n, [ids](size_t i) { return ids[i]; }, [values](size_t i) { return values[i]; });
        return;
    }
    // Out of order or repeated: sort a copy (stable, so the last of equal ids
    // is last) and keep the last value of each id.
    std::vector<ParameterEntry> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = ParameterEntry{ids[i], values[i]};
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const ParameterEntry& a, const ParameterEntry& b) { return a.m_nId < b.m_nId; });
    // Compacts in place: ids 5, 2, 5 with values 1, 2, 3 sort to (2,2) (5,1) (5,3) and shrink to
    // (2,2) (5,3).
    size_t unique = 0;
    for (size_t i = 0; i < n; ++i) {
        if (unique > 0 && sorted[unique - 1].m_nId == sorted[i].m_nId) {
            sorted[unique - 1] = sorted[i];
        } else {
            sorted[unique++] = sorted[i];
        }
    }
    MergeSorted(
        unique, [&sorted](size_t i) { return sorted[i].m_nId; },
        [&sorted](size_t i) { return sorted[i].m_dValue; });
}

static OmSmSubtypeMask KeyOf(const IPreset& p) {
    return OmSmSubtypeMask{p.GetOutputMode(), p.GetSoundMode(), p.GetSubtypeMask()};
}

// Keys are read from the presets at each comparison, so pointers must not be null and a preset's
// modes and mask must stay fixed while it is in a set.
bool PresetKeyLess::operator()(const std::shared_ptr<const IPreset>& a,
                               const std::shared_ptr<const IPreset>& b) const {
    return KeyOf(*a) < KeyOf(*b);
}

bool PresetKeyLess::operator()(const std::shared_ptr<IPreset>& a,
                               const std::shared_ptr<IPreset>& b) const {
    return KeyOf(*a) < KeyOf(*b);
}

}  // namespace OrvexFX
