/*
 * Writes a string field and then a uint32 field through the tagged writer, and reads them back in
 * that order, refusing a null buffer or trailing bytes.
 */
#include "Shared/ZACommands/CZACommandStringUInt.h"

#include "Shared/ZACommands/CZATaggedStream.h"

namespace OrvexFX {

std::vector<uint8_t> CZACommandStringUInt::ToBuffer() const {
    CZATaggedWriter w;
    w.PutString(m_strValue);
    w.PutUInt32(m_nValue);
    return w.Bytes();
}

bool CZACommandStringUInt::FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) {
    if (pBuffer == nullptr)
        return false;
    CZATaggedReader r(pBuffer, nBufferLen);
    return r.GetString(m_strValue) && r.GetUInt32(m_nValue) && r.AtEnd();
}

}  // namespace OrvexFX
