#include "Alg/Shared/ParametersArrayCache.h"

#include <algorithm>
#include <utility>

#include "Log/OrvexLog.h"

namespace OrvexFX {

namespace {

constexpr size_t kInitialSlots = 1024;

// Fibonacci hashing: ids of one engine are dense runs, which this spreads.
size_t Hash(uint32_t id, size_t mask) {
    return static_cast<size_t>(id * 0x9e3779b1u) & mask;
}

}  // namespace

size_t ParametersArrayCache::SlotOf(uint32_t id) const {
    const size_t mask = m_vSlots.size() - 1;
    size_t i = Hash(id, mask);
    while (m_vSlots[i].used && m_vSlots[i].id != id)
        i = (i + 1) & mask;
    return i;
}

void ParametersArrayCache::Grow() {
    std::vector<Slot> old(std::max(kInitialSlots, m_vSlots.size() * 2), Slot{0, false, 0.0});
    old.swap(m_vSlots);
    for (const Slot& s : old) {
        if (s.used)
            m_vSlots[SlotOf(s.id)] = s;
    }
}

bool ParametersArrayCache::Find(uint32_t id, double* pValue) const {
    if (m_vSlots.empty())
        return false;
    const Slot& s = m_vSlots[SlotOf(id)];
    if (!s.used)
        return false;
    *pValue = s.value;
    return true;
}

void ParametersArrayCache::Store(uint32_t count, const uint32_t* pIds, const double* pValues) {
    if (pIds == nullptr || pValues == nullptr)
        return;
    uint32_t dropped = 0;
    // Every push after the first names ids already cached: one probe run
    // and a store each, on locals the stores cannot alias. Only a new id
    // takes the longer way (and may grow the table).
    Slot* slots = m_vSlots.data();
    size_t mask = m_vSlots.size() - 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = pIds[i];
        if (slots != nullptr) {
            size_t j = Hash(id, mask);
            while (slots[j].used && slots[j].id != id)
                j = (j + 1) & mask;
            if (slots[j].used) {
                slots[j].value = pValues[i];
                continue;
            }
        }
        if ((m_nCount + 1) * 2 > m_vSlots.size() && m_nCount < kMaxParameters) {
            Grow();
            slots = m_vSlots.data();
            mask = m_vSlots.size() - 1;
        }
        if (m_nCount >= kMaxParameters) {
            ++dropped;
            continue;
        }
        Slot& s = m_vSlots[SlotOf(id)];
        s.used = true;
        s.id = id;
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
        if (s.used)
            entries.emplace_back(s.id, s.value);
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
