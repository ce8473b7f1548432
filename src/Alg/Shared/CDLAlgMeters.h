// The meters of one engine instance, reached through the engine library's
// ALGMETERS_* entry points. Each operation refuses (false) when the library
// or its entry point is missing.
//
// The object owns its meters handle and keeps the library loaded: whoever
// holds a copy can still call it after the facade that made it is gone, and
// the handle is given back to the engine (ALGMETERS_Uninitialize) when the
// last copy goes. That last release calls into the engine and logs, so it
// belongs on a command thread: the audio thread holds no copy it could be
// the last to drop.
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
    CDLAlgMeters(const CDLAlgMeters&) = delete;
    CDLAlgMeters& operator=(const CDLAlgMeters&) = delete;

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
