/*
 * Stores blocks in a ring by moving two offsets and one atomic count. Take writes the header and
 * payload first and lowers the count last with release order, so a consumer that sees the new
 * count through its acquire load also sees the whole block. Release raises the count the same way
 * once the consumer is done with the bytes.
 */
#include "Cross/Recording/RecordingMemoryPool.h"

#include <string.h>

namespace OrvexFX {

// Capacity is at least 64 and a multiple of 32: 100 becomes 128. The 32 spare bytes leave room to
// shift the start: an address with remainder 16 moves by 16, one with remainder 0 stays.
RecordingMemoryPool::RecordingMemoryPool(uint32_t capacity)
    : m_nCapacity(Padded(capacity < 2 * kAlign ? 2 * kAlign : capacity)),
      m_nFreeBytes(m_nCapacity),
      m_pStorage(new uint8_t[m_nCapacity + kAlign]),
      m_pBuffer(m_pStorage.get() +
                (kAlign - reinterpret_cast<uintptr_t>(m_pStorage.get()) % kAlign) % kAlign) {}

void RecordingMemoryPool::PutHeader(uint32_t offset, uint32_t value) {
    memcpy(m_pBuffer + offset, &value, sizeof(value));
}

uint32_t RecordingMemoryPool::GetHeader(uint32_t offset) const {
    uint32_t value;
    memcpy(&value, m_pBuffer + offset, sizeof(value));
    return value;
}

bool RecordingMemoryPool::Take(const void* data, uint32_t size) {
    // Also keeps Padded from overflowing on a huge size, and a length from equalling kSkipToStart.
    if (size >= m_nCapacity)
        return false;
    const uint32_t need = kAlign + Padded(size);
    // The free bytes are the ones from the write offset on, wrapping.
    const uint32_t freeBytes = m_nFreeBytes.load(std::memory_order_acquire);
    const uint32_t tail = m_nCapacity - m_nWriteOffset;
    uint32_t at = m_nWriteOffset;
    uint32_t used = need;
    // With capacity 128, write offset 96 and size 40, need is 96 and tail 32, so all 128 bytes
    // must be free.
    if (need > tail) {
        if (freeBytes < tail + need)
            return false;
        PutHeader(m_nWriteOffset, kSkipToStart);
        at = 0;
        used = tail + need;
    } else if (freeBytes < need) {
        return false;
    }
    PutHeader(at, size);
    if (size != 0)
        memcpy(m_pBuffer + at + kAlign, data, size);
    m_nWriteOffset = at + need;
    if (m_nWriteOffset == m_nCapacity)
        m_nWriteOffset = 0;
    m_nFreeBytes.fetch_sub(used, std::memory_order_release);
    return true;
}

bool RecordingMemoryPool::Front(const uint8_t** data, uint32_t* size) {
    if (m_nFreeBytes.load(std::memory_order_acquire) == m_nCapacity)
        return false;
    uint32_t header = GetHeader(m_nReadOffset);
    if (header == kSkipToStart) {
        const uint32_t tail = m_nCapacity - m_nReadOffset;
        m_nReadOffset = 0;
        m_nFreeBytes.fetch_add(tail, std::memory_order_release);
        // One fetch_sub covers marker and block, so a header is already here.
        header = GetHeader(0);
    }
    *data = m_pBuffer + m_nReadOffset + kAlign;
    *size = header;
    return true;
}

void RecordingMemoryPool::Release() {
    const uint8_t* data;
    uint32_t size;
    if (!Front(&data, &size))
        return;
    const uint32_t need = kAlign + Padded(size);
    m_nReadOffset += need;
    if (m_nReadOffset >= m_nCapacity)
        m_nReadOffset = 0;
    m_nFreeBytes.fetch_add(need, std::memory_order_release);
}

}  // namespace OrvexFX
