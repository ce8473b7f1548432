/*
 * Carries one double through the tagged stream, written and read back as a single field.
 */
#include "Shared/ZACommands/CZACommandDouble.h"

#include "Shared/ZACommands/CZATaggedStream.h"

namespace OrvexFX {

std::vector<uint8_t> CZACommandDouble::ToBuffer() const {
    CZATaggedWriter w;
    w.PutDouble(m_fValue);
    return w.Bytes();
}

bool CZACommandDouble::FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) {
    if (pBuffer == nullptr)
        return false;
    CZATaggedReader r(pBuffer, nBufferLen);
    // Bytes left after the double make the record fail, though m_fValue has then already been
    // replaced.
    return r.GetDouble(m_fValue) && r.AtEnd();
}

}  // namespace OrvexFX
