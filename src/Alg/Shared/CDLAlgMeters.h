// The meters of one engine instance, reached through the engine library's
// ALGMETERS_* entry points. Each operation refuses (false) when the library
// or its entry point is missing.
#pragma once

#include <cstdint>
#include <memory>

#include "AlgFxApi.h"

namespace OrvexFX {

class CAlgFXWrapper;

class CDLAlgMeters {
  public:
    CDLAlgMeters(HALGMETERS hAlgMeters, std::shared_ptr<CAlgFXWrapper> pWrapper);
    virtual ~CDLAlgMeters();

    virtual bool Float_GetAndSet(uint32_t id, float value, float* pOld);
    virtual bool Float_GetAndReset(uint32_t id, float* pOld);
    virtual bool Float_Get(uint32_t id, float* pValue);
    virtual bool Float_Set(uint32_t id, float value);
    virtual bool Int_GetAndSet(uint32_t id, int32_t value, int32_t* pOld);
    virtual bool Int_GetAndReset(uint32_t id, int32_t* pOld);
    virtual bool Int_Get(uint32_t id, int32_t* pValue);
    virtual bool Int_Set(uint32_t id, int32_t value);

    HALGMETERS Handle() const { return m_hAlgMeters; }

  private:
    HALGMETERS m_hAlgMeters;
    std::shared_ptr<CAlgFXWrapper> m_pWrapper;
};

}  // namespace OrvexFX
