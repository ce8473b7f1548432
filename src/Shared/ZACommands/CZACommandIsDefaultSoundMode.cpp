/*
 * Keeps the pairs as parallel arrays and writes them column by column: all output modes, all sound
 * modes, then one result byte per pair. The constructor and FromBuffer both leave the three arrays
 * equally long. ToBuffer relies on that, since it takes the count from the output modes alone.
 */
#include "Shared/ZACommands/CZACommandIsDefaultSoundMode.h"

#include <algorithm>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

CZACommandIsDefaultSoundMode::CZACommandIsDefaultSoundMode(std::vector<uint32_t> outputModes,
                                                           std::vector<uint32_t> soundModes)
    : m_vOutputModes(std::move(outputModes)), m_vSoundModes(std::move(soundModes)) {
    // Three output modes with two sound modes leave two pairs; the third output mode is dropped.
    const size_t n = std::min(m_vOutputModes.size(), m_vSoundModes.size());
    m_vOutputModes.resize(n);
    m_vSoundModes.resize(n);
    m_vResults.assign(n, false);
}

std::vector<uint8_t> CZACommandIsDefaultSoundMode::ToBuffer() const {
    const size_t n = m_vOutputModes.size();
    std::vector<uint8_t> out;
    // A pair takes nine bytes, two 4-byte modes and one result byte, so two pairs make 4 + 18 =
    // 22.
    out.reserve(4 + 9 * n);
    AppendLE(out, static_cast<uint32_t>(n));
    for (uint32_t om : m_vOutputModes)
        AppendLE(out, om);
    for (uint32_t sm : m_vSoundModes)
        AppendLE(out, sm);
    for (size_t i = 0; i < n; ++i)
        AppendLE(out, static_cast<uint8_t>(GetResult(i) ? 1 : 0));
    return out;
}

bool CZACommandIsDefaultSoundMode::FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) {
    if (pBuffer == nullptr || nBufferLen < kMinSize) {
        ZLOGE("Received invalid size %d whili min is %d", nBufferLen, kMinSize);
        return false;
    }
    ByteCursor in(pBuffer, nBufferLen);
    uint32_t count = 0;
    in.Read(count);
    // In 64 bits a count of 0x20000000 gives 4831838212; in 32 bits it would wrap to 536870916 and
    // could match a much smaller buffer.
    const uint64_t exact = 4ull + 9ull * count;
    if (exact != nBufferLen) {
        ZLOGE(
            "CZACommandIsDefaultSoundMode::FromBufffer Received invalid size %d while nExactSize "
            "is %d of pBuffer %p",
            nBufferLen, SizeForLog(exact), static_cast<const void*>(pBuffer));
        return false;
    }
    // Must stay after the size check: only then is count bounded by the bytes received, and with
    // it these allocations.
    m_vOutputModes.resize(count);
    m_vSoundModes.resize(count);
    m_vResults.assign(count, false);
    for (uint32_t i = 0; i < count; ++i)
        in.Read(m_vOutputModes[i]);
    for (uint32_t i = 0; i < count; ++i)
        in.Read(m_vSoundModes[i]);
    for (uint32_t i = 0; i < count; ++i) {
        // The elements of a vector<bool> are packed bits and cannot be read into directly, so each
        // byte goes through a local.
        uint8_t b = 0;
        in.Read(b);
        m_vResults[i] = b != 0;
    }
    return true;
}

}  // namespace OrvexFX
