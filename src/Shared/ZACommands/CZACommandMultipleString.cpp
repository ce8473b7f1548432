/*
 * Carries a list of strings through the tagged stream as one field.
 */
#include "Shared/ZACommands/CZACommandMultipleString.h"

#include "Shared/ZACommands/CZATaggedStream.h"

namespace OrvexFX {

std::vector<uint8_t> CZACommandMultipleString::ToBuffer() const {
    CZATaggedWriter w;
    w.PutStringList(m_vStrings);
    return w.Bytes();
}

bool CZACommandMultipleString::FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) {
    if (pBuffer == nullptr)
        return false;
    CZATaggedReader r(pBuffer, nBufferLen);
    // The number of strings is not checked here, so a caller that needs a certain count must test
    // it; bytes after the list make the record fail.
    return r.GetStringList(m_vStrings) && r.AtEnd();
}

}  // namespace OrvexFX
