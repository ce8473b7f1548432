/*
 * Writes a name behind its 32-bit length and reads it back. FromBuffer takes the length first and
 * accepts the buffer only if its size is exactly what that length calls for, so missing and
 * trailing bytes are both refused before the name is touched.
 */
#include "Shared/ZACommands/CZACommandCloseDestroyUnixServerSocket.h"

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

std::vector<uint8_t> CZACommandCloseDestroyUnixServerSocket::ToBuffer() const {
    std::vector<uint8_t> out;
    AppendLE(out, static_cast<uint32_t>(m_strName.size()));
    AppendRaw(out, m_strName.data(), m_strName.size());
    return out;
}

bool CZACommandCloseDestroyUnixServerSocket::FromBuffer(const uint8_t* pBuffer,
                                                        uint32_t nBufferLen) {
    ZLOGD("CZACommandCloseDestroyUnixServerSocket::FromBufffer pBuffer %p nBufferLen %d",
          static_cast<const void*>(pBuffer), nBufferLen);
    // The minimum is the length field plus one byte, which makes the read of the length below stay
    // inside the buffer.
    if (pBuffer == nullptr || nBufferLen < kMinSize) {
        ZLOGE("Received invalid size %d whili min is %d", nBufferLen, kMinSize);
        return false;
    }
    ByteCursor in(pBuffer, nBufferLen);
    uint32_t length = 0;
    in.Read(length);
    // Added in 64 bits: a length of 0xFFFFFFFF gives 4294967299 here, where 32 bits would wrap to
    // 3.
    const uint64_t exact = 4ull + length;
    if (exact != nBufferLen) {
        ZLOGE(
            "CZACommandCloseDestroyUnixServerSocket::FromBufffer Received invalid size %d while "
            "minCommandSize is %d of pBuffer %p",
            nBufferLen, SizeForLog(exact), static_cast<const void*>(pBuffer));
        return false;
    }
    in.ReadString(length, m_strName);
    return true;
}

}  // namespace OrvexFX
