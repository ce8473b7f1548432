/*
 * Passes data, CRC and chunk type through the tagged stream in one fixed order, which writer and
 * reader must share. The CRC is only carried here, not compared with the data.
 */
#include "Shared/ZACommands/CZACommandConfigChunk.h"

#include "Shared/ZACommands/CZATaggedStream.h"

namespace OrvexFX {

std::vector<uint8_t> CZACommandConfigChunk::ToBuffer() const {
    CZATaggedWriter w;
    w.PutBytes(m_vData);
    w.PutUInt32(m_nCrc);
    w.PutUInt32(m_nChunkType);
    return w.Bytes();
}

bool CZACommandConfigChunk::FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) {
    if (pBuffer == nullptr)
        return false;
    CZATaggedReader r(pBuffer, nBufferLen);
    // The chain stops at the first field that fails, so earlier members may already hold new
    // values; AtEnd refuses trailing bytes.
    return r.GetBytes(m_vData) && r.GetUInt32(m_nCrc) && r.GetUInt32(m_nChunkType) && r.AtEnd();
}

}  // namespace OrvexFX
