/*
 * Copies the four raw bytes of a meter value without interpreting them; a refused call leaves the
 * bytes already held unchanged.
 */
#include "Meters/CMeterValue.h"

#include "AlgSysTrace.h"

namespace OrvexFX {

bool CMeterValue::SetData(const void* pData, uint32_t nLen) {
    if (pData == nullptr || nLen != kSize) {
        ALGSYS_DoTrace(__FILE__, __LINE__, 3, "CMeterValue",
                       "CMeterValue::SetData nLen %d is invalid", static_cast<int>(nLen));
        return false;
    }
    memcpy(m_bytes, pData, kSize);
    return true;
}

}  // namespace OrvexFX
