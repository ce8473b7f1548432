// Engine meters for tests and fuzz targets: kept in two maps; ids listed in
// m_failIds refuse every operation.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "Alg/Shared/CDLAlgMeters.h"

namespace OrvexFX {

class FakeMeters : public CDLAlgMeters {
  public:
    // The overrides work on the maps alone, so the base class gets a null pointer.
    FakeMeters() : CDLAlgMeters(1, nullptr) {}
    bool Float_GetAndSet(uint32_t id, float v, float* old) override {
        // A refused id stops at Ok and leaves *old untouched. Otherwise the comma operator runs
        // left to right: the old value is saved, the new one stored, and true becomes the result.
        // An id not yet in the map reads as 0.
        return Ok(id) && (*old = m_f[id], m_f[id] = v, true);
    }
    bool Float_GetAndReset(uint32_t id, float* old) override {
        return Ok(id) && (*old = m_f[id], m_f[id] = 0, true);
    }
    bool Float_Get(uint32_t id, float* v) override { return Ok(id) && (*v = m_f[id], true); }
    bool Float_Set(uint32_t id, float v) override { return Ok(id) && (m_f[id] = v, true); }
    bool Int_GetAndSet(uint32_t id, int32_t v, int32_t* old) override {
        return Ok(id) && (*old = m_i[id], m_i[id] = v, true);
    }
    bool Int_GetAndReset(uint32_t id, int32_t* old) override {
        return Ok(id) && (*old = m_i[id], m_i[id] = 0, true);
    }
    bool Int_Get(uint32_t id, int32_t* v) override { return Ok(id) && (*v = m_i[id], true); }
    bool Int_Set(uint32_t id, int32_t v) override { return Ok(id) && (m_i[id] = v, true); }

    bool Ok(uint32_t id) const { return m_failIds.count(id) == 0; }
    // Floats and integers are kept apart, so one id can hold a value of each type.
    std::map<uint32_t, float> m_f;
    std::map<uint32_t, int32_t> m_i;
    std::set<uint32_t> m_failIds;
};

}  // namespace OrvexFX
