// The newest value of every parameter id sent successfully, replayed as one
// array in ascending id order. Every parameter change of a tuning session
// passes through Store with the whole parameter set, so an id costs the same
// however many are cached: the values live in one open-addressing table
// (sorted only when replayed, after a re-initialisation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvexFX {

class IParametersArrayResendHandler {
  public:
    virtual ~IParametersArrayResendHandler() = default;
    virtual bool ResendSetParametersArray(uint32_t count, const uint32_t* pIds,
                                          const double* pValues) = 0;
};

class ParametersArrayCache {
  public:
    // Bound on distinct ids kept: ids arrive from clients, and an unbounded
    // table would let one grow the audio server without limit. Far above any
    // real engine's parameter set; ids beyond it are sent but not replayed.
    static constexpr size_t kMaxParameters = 65536;

    explicit ParametersArrayCache(IParametersArrayResendHandler* pHandler) : m_pHandler(pHandler) {}

    void Store(uint32_t count, const uint32_t* pIds, const double* pValues);
    void RequestCacheCallback();
    size_t Size() const { return m_nCount; }
    // The cached value of an id; false when it is not cached.
    bool Find(uint32_t id, double* pValue) const;

  private:
    // key is the id with bit 32 set, 0 when the slot is free: a probe is one
    // load and one compare, whatever the id.
    struct Slot {
        uint64_t key;
        double value;
    };
    static constexpr uint64_t KeyOf(uint32_t id) { return uint64_t{id} | (uint64_t{1} << 32); }
    // The slot that holds id, or the free slot where it belongs.
    size_t SlotOf(uint32_t id) const;
    // Doubles the table (kept at most half full, so probes stay short).
    void Grow();

    IParametersArrayResendHandler* m_pHandler;
    std::vector<Slot> m_vSlots;  // a power of two in size, or empty
    size_t m_nCount = 0;
};

}  // namespace OrvexFX
