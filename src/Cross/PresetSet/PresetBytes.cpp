/*
 * Collects bytes piece by piece while charging the capacity held to one atomic counter shared by
 * the process. Append claims room in the counter before it allocates, and Clear returns what
 * m_nCounted says this object claimed.
 */
#include "Cross/PresetSet/PresetBytes.h"

#include <algorithm>
#include <utility>

namespace OrvexFX {

std::atomic<size_t> PresetBytes::s_nHeld{0};

// The claim moves with the bytes and the process total stays put; zeroing the source keeps its
// destructor from subtracting the claim again.
PresetBytes::PresetBytes(PresetBytes&& other) noexcept
    : m_v(std::move(other.m_v)), m_nCounted(other.m_nCounted) {
    other.m_v = std::vector<uint8_t>();
    other.m_nCounted = 0;
}

PresetBytes& PresetBytes::operator=(PresetBytes&& other) noexcept {
    if (this != &other) {
        Clear();
        m_v = std::move(other.m_v);
        m_nCounted = other.m_nCounted;
        other.m_v = std::vector<uint8_t>();
        other.m_nCounted = 0;
    }
    return *this;
}

bool PresetBytes::Append(const uint8_t* data, size_t n) {
    if (n > kMaxLoadBytes - m_v.size())
        return false;
    const size_t size = m_v.size() + n;
    if (size > m_v.capacity()) {
        // Grows as a vector would, but never past the load cap, and only once
        // the process has room for the new capacity.
        const size_t capacity = std::min(kMaxLoadBytes, std::max(size, m_v.capacity() * 2));
        // Only the growth is claimed: a full 40 MiB buffer taking 1 MiB more grows to 64, not 80,
        // and claims 24.
        const size_t more = capacity - m_nCounted;
        size_t held = s_nHeld.load(std::memory_order_relaxed);
        do {
            if (more > kProcessCap - std::min(kProcessCap, held))
                return false;
        } while (!s_nHeld.compare_exchange_weak(held, held + more, std::memory_order_relaxed));
        try {
            m_v.reserve(capacity);
        } catch (...) {
            s_nHeld.fetch_sub(more, std::memory_order_relaxed);
            throw;
        }
        m_nCounted = capacity;
    }
    m_v.insert(m_v.end(), data, data + n);
    return true;
}

void PresetBytes::Clear() {
    // The swap frees the memory; clear() would keep the capacity.
    std::vector<uint8_t>().swap(m_v);
    s_nHeld.fetch_sub(m_nCounted, std::memory_order_relaxed);
    m_nCounted = 0;
}

}  // namespace OrvexFX
