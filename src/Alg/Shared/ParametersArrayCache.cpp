#include "Alg/Shared/ParametersArrayCache.h"

#include <algorithm>
#include <utility>

#include "Log/OrvexLog.h"

namespace OrvexFX {

namespace {

constexpr size_t kInitialSlots = 1024;

// Fibonacci hashing: ids of one engine are dense runs, which this spreads.
size_t Hash(uint32_t id, size_t mask) {
    // The multiplier is odd, so ids that differ in their low bits get different slots: with 1024
    // slots, ids 0, 1 and 2 go to 0, 433 and 866.
    return static_cast<size_t>(id * 0x9e3779b1u) & mask;
}

}  // namespace

size_t ParametersArrayCache::SlotOf(uint32_t id) const {
    const size_t mask = m_vSlots.size() - 1;
    const uint64_t key = KeyOf(id);
    size_t i = Hash(id, mask);
    while (m_vSlots[i].key != key && m_vSlots[i].key != 0)
        i = (i + 1) & mask;
    return i;
}

void ParametersArrayCache::Grow() {
    std::vector<Slot> old(std::max(kInitialSlots, m_vSlots.size() * 2), Slot{0, 0.0});
    old.swap(m_vSlots);
    for (const Slot& s : old) {
        if (s.key != 0)
            m_vSlots[SlotOf(static_cast<uint32_t>(s.key))] = s;
    }
}

bool ParametersArrayCache::Find(uint32_t id, double* pValue) const {
    if (m_vSlots.empty())
        return false;
    const Slot& s = m_vSlots[SlotOf(id)];
    if (s.key == 0)
        return false;
    *pValue = s.value;
    return true;
}

void ParametersArrayCache::Store(uint32_t count, const uint32_t* pIds, const double* pValues) {
    if (pIds == nullptr || pValues == nullptr)
        return;
    uint32_t i = 0;
    // Every push after the first names ids already cached: one probe run and
    // a store each, on locals the stores cannot alias, until the first new id.
    if (!m_vSlots.empty()) {
        Slot* const slots = m_vSlots.data();
        const size_t mask = m_vSlots.size() - 1;
        for (; i < count; ++i) {
            const uint32_t id = pIds[i];
            const uint64_t key = KeyOf(id);
            size_t j = Hash(id, mask);
            uint64_t found;
            while ((found = slots[j].key) != key && found != 0)
                j = (j + 1) & mask;
            if (found == 0)
                break;
            slots[j].value = pValues[i];
        }
    }
    // From a new id on, the longer way (which may grow the table).
    uint32_t dropped = 0;
    for (; i < count; ++i) {
        const uint32_t id = pIds[i];
        if (!m_vSlots.empty()) {
            Slot& s = m_vSlots[SlotOf(id)];
            if (s.key != 0) {
                s.value = pValues[i];
                continue;
            }
        }
        if ((m_nCount + 1) * 2 > m_vSlots.size() && m_nCount < kMaxParameters)
            Grow();
        if (m_nCount >= kMaxParameters) {
            ++dropped;
            continue;
        }
        Slot& s = m_vSlots[SlotOf(id)];
        s.key = KeyOf(id);
        s.value = pValues[i];
        ++m_nCount;
    }
    if (dropped != 0)
        ZLOGW("ParametersArrayCache::Store cache full, %u parameters not cached", dropped);
}

void ParametersArrayCache::RequestCacheCallback() {
    if (m_pHandler == nullptr) {
        ZLOGD("ParametersArrayCache::RequestCacheCallback() invalid ResendHandler %p",
              static_cast<void*>(m_pHandler));
        return;
    }
    if (m_nCount == 0) {
        ZLOGD("ParametersArrayCache::RequestCacheCallback() cache empty");
        return;
    }
    std::vector<std::pair<uint32_t, double>> entries;
    entries.reserve(m_nCount);
    for (const Slot& s : m_vSlots) {
        if (s.key != 0)
            entries.emplace_back(static_cast<uint32_t>(s.key), s.value);
    }
    std::sort(entries.begin(), entries.end());
    std::vector<uint32_t> ids;
    std::vector<double> values;
    ids.reserve(entries.size());
    values.reserve(entries.size());
    for (const auto& entry : entries) {
        ids.push_back(entry.first);
        values.push_back(entry.second);
    }
    ZLOGD(
        "ParametersArrayCache::RequestCacheCallback() resending parametersarray size %u params "
        "%p values %p",
        static_cast<unsigned>(ids.size()), static_cast<void*>(ids.data()),
        static_cast<void*>(values.data()));
    m_pHandler->ResendSetParametersArray(static_cast<uint32_t>(ids.size()), ids.data(),
                                         values.data());
}

}  // namespace OrvexFX
