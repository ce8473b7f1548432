// Preset bytes from outside that the process holds (upload assemblies and
// buffers waiting to be loaded), counted against one process-wide cap: any
// app can open effects, and each may assemble an upload, so the cap is on
// their sum, not on each effect.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvexFX {

class PresetBytes {
  public:
    // The largest preset load on any path (file, whole buffer, pieces), and
    // the most that all held preset bytes of the process may take together.
    static constexpr size_t kMaxLoadBytes = 64u * 1024 * 1024;
    static constexpr size_t kProcessCap = 64u * 1024 * 1024;

    PresetBytes() = default;
    ~PresetBytes() { Clear(); }
    PresetBytes(PresetBytes&& other) noexcept;
    PresetBytes& operator=(PresetBytes&& other) noexcept;
    PresetBytes(const PresetBytes&) = delete;
    PresetBytes& operator=(const PresetBytes&) = delete;

    // Appends n bytes; false, with nothing appended, when the load would pass
    // kMaxLoadBytes or the process's held preset bytes kProcessCap. What is
    // counted is the memory held (the capacity), not only the bytes.
    bool Append(const uint8_t* data, size_t n);
    // Empties and gives the memory back.
    void Clear();
    const std::vector<uint8_t>& Bytes() const { return m_v; }
    size_t Size() const { return m_v.size(); }
    bool Empty() const { return m_v.empty(); }
    // What this one counts against the process cap (its capacity).
    size_t Counted() const { return m_nCounted; }

    // What every PresetBytes of the process holds now.
    static size_t HeldInProcess() { return s_nHeld.load(std::memory_order_relaxed); }

  private:
    std::vector<uint8_t> m_v;
    size_t m_nCounted = 0;
    static std::atomic<size_t> s_nHeld;
};

}  // namespace OrvexFX
