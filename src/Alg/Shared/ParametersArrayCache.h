// The newest value of every parameter id sent successfully, replayed as one
// array in ascending id order.
#pragma once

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
    explicit ParametersArrayCache(IParametersArrayResendHandler* pHandler) : m_pHandler(pHandler) {}

    void Store(uint32_t count, const uint32_t* pIds, const double* pValues);
    void RequestCacheCallback();
    const std::map<uint32_t, double>& Values() const { return m_mapValues; }

  private:
    IParametersArrayResendHandler* m_pHandler;
    std::map<uint32_t, double> m_mapValues;
};

}  // namespace OrvexFX
