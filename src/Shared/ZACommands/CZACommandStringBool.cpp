/*
 * Writes a string field and then a bool field through the tagged writer, and reads them back in
 * that order, refusing a null buffer or trailing bytes.
 */
#include "Shared/ZACommands/CZACommandStringBool.h"

#include "Shared/ZACommands/CZATaggedStream.h"

namespace OrvexFX {

std::vector<uint8_t> CZACommandStringBool::ToBuffer() const {
    CZATaggedWriter w;
    w.PutString(m_strValue);
    w.PutBool(m_bValue);
    return w.Bytes();
}

bool CZACommandStringBool::FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) {
    if (pBuffer == nullptr)
        return false;
    CZATaggedReader r(pBuffer, nBufferLen);
    return r.GetString(m_strValue) && r.GetBool(m_bValue) && r.AtEnd();
}

}  // namespace OrvexFX
