// The newest value of every parameter id sent successfully, replayed as one
// array in ascending id order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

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
    // map would let one grow the audio server without limit. Far above any
    // real engine's parameter set; ids beyond it are sent but not replayed.
    static constexpr size_t kMaxParameters = 65536;

    explicit ParametersArrayCache(IParametersArrayResendHandler* pHandler) : m_pHandler(pHandler) {}

    void Store(uint32_t count, const uint32_t* pIds, const double* pValues);
    void RequestCacheCallback();
    const std::map<uint32_t, double>& Values() const { return m_mapValues; }

  private:
    IParametersArrayResendHandler* m_pHandler;
    std::map<uint32_t, double> m_mapValues;
};

}  // namespace OrvexFX
