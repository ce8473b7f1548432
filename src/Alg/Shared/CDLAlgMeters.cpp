/*
 * Forwards float and integer meter reads and writes to the wrapper that supplied the meters
 * handle. Each operation tests the shared wrapper pointer first, then returns the wrapper's own
 * answer. Handle and wrapper are taken over at construction and kept until the destructor gives
 * the handle back.
 */
#include "Alg/Shared/CDLAlgMeters.h"

#include "Alg/Shared/CAlgFXWrapper.h"
#include "Log/OrvexLog.h"

namespace OrvexFX {

CDLAlgMeters::CDLAlgMeters(HALGMETERS hAlgMeters, std::shared_ptr<CAlgFXWrapper> pWrapper)
    : m_hAlgMeters(hAlgMeters), m_pWrapper(std::move(pWrapper)) {
    ZLOGD("CDLAlgMeters::CDLAlgMeters hAlgMeters %p", reinterpret_cast<void*>(m_hAlgMeters));
}

CDLAlgMeters::~CDLAlgMeters() {
    ZLOGD("CDLAlgMeters::~CDLAlgMeters");
    // The wrapper member is destroyed after this body runs, so the library is still held while the
    // handle is returned.
    if (m_pWrapper && m_hAlgMeters != 0)
        m_pWrapper->ALGMETERS_Uninitialize(m_hAlgMeters);
}

// Without a wrapper the && stops before the call, so the result is false and *pOld keeps what the
// caller put there.
bool CDLAlgMeters::Float_GetAndSet(uint32_t id, float value, float* pOld) {
    return m_pWrapper && m_pWrapper->ALGMETERS_Float_GetAndSet(m_hAlgMeters, id, value, pOld);
}
bool CDLAlgMeters::Float_GetAndReset(uint32_t id, float* pOld) {
    return m_pWrapper && m_pWrapper->ALGMETERS_Float_GetAndReset(m_hAlgMeters, id, pOld);
}
bool CDLAlgMeters::Float_Get(uint32_t id, float* pValue) {
    return m_pWrapper && m_pWrapper->ALGMETERS_Float_Get(m_hAlgMeters, id, pValue);
}
bool CDLAlgMeters::Float_Set(uint32_t id, float value) {
    return m_pWrapper && m_pWrapper->ALGMETERS_Float_Set(m_hAlgMeters, id, value);
}
bool CDLAlgMeters::Int_GetAndSet(uint32_t id, int32_t value, int32_t* pOld) {
    return m_pWrapper && m_pWrapper->ALGMETERS_Int_GetAndSet(m_hAlgMeters, id, value, pOld);
}
bool CDLAlgMeters::Int_GetAndReset(uint32_t id, int32_t* pOld) {
    return m_pWrapper && m_pWrapper->ALGMETERS_Int_GetAndReset(m_hAlgMeters, id, pOld);
}
bool CDLAlgMeters::Int_Get(uint32_t id, int32_t* pValue) {
    return m_pWrapper && m_pWrapper->ALGMETERS_Int_Get(m_hAlgMeters, id, pValue);
}
bool CDLAlgMeters::Int_Set(uint32_t id, int32_t value) {
    return m_pWrapper && m_pWrapper->ALGMETERS_Int_Set(m_hAlgMeters, id, value);
}

}  // namespace OrvexFX
