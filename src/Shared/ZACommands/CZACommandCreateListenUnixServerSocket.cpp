/*
 * Turns a flag and a name into a flat record and back. The flag goes out as a 32-bit 0 or 1, then
 * the name's length and bytes, and FromBuffer reads in that same order. It sets the members only
 * after the total size has matched, so a refused buffer leaves the object as it was.
 */
#include "Shared/ZACommands/CZACommandCreateListenUnixServerSocket.h"

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

std::vector<uint8_t> CZACommandCreateListenUnixServerSocket::ToBuffer() const {
    std::vector<uint8_t> out;
    AppendLE(out, static_cast<uint32_t>(m_bFlag ? 1 : 0));
    AppendLE(out, static_cast<uint32_t>(m_strName.size()));
    AppendRaw(out, m_strName.data(), m_strName.size());
    return out;
}

bool CZACommandCreateListenUnixServerSocket::FromBuffer(const uint8_t* pBuffer,
                                                        uint32_t nBufferLen) {
    ZLOGD("CZACommandCreateListenUnixServerSocket::FromBuffer pBuffer %p nBufferLen %d",
          static_cast<const void*>(pBuffer), nBufferLen);
    // Nine bytes cover both 32-bit fields and one byte of name, so the two reads below cannot run
    // short.
    if (pBuffer == nullptr || nBufferLen < kMinSize) {
        ZLOGE("Received invalid size %d while min is %d", nBufferLen, kMinSize);
        return false;
    }
    ByteCursor in(pBuffer, nBufferLen);
    uint32_t flag = 0;
    uint32_t length = 0;
    in.Read(flag);
    in.Read(length);
    // The name "abc" needs 8 + 3 = 11 bytes; a buffer of 10 or 12 with that length is refused.
    const uint64_t exact = 8ull + length;
    if (exact != nBufferLen) {
        ZLOGE(
            "CZACommandPresetSetParametersArray::FromBuffer Received invalid size %d while "
            "minCommandSize is %d of pBuffer %p",
            nBufferLen, SizeForLog(exact), static_cast<const void*>(pBuffer));
        return false;
    }
    // Any non-zero flag counts as true, so a received 2 is written back as 1.
    m_bFlag = flag != 0;
    in.ReadString(length, m_strName);
    return true;
}

}  // namespace OrvexFX
