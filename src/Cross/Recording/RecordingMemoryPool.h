// A byte ring for recorded blocks: one producer (the audio thread) copies a
// block in, one consumer (the recording writer) takes blocks out in the order
// they went in. Each block is a 4-byte length header followed by the payload;
// header and payload each start on a 32-byte boundary, so that the copy
// runs at the speed of an aligned memcpy. A block that does not fit before the end of the buffer
// starts again at the beginning; a header holding kSkipToStart tells the
// consumer to skip the tail left free.
//
// The free byte count is the only value both sides touch; the write offset
// belongs to the producer and the read offset to the consumer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace OrvexFX {

class RecordingMemoryPool {
  public:
    // Three seconds of 48 kHz stereo 32-bit audio.
    static constexpr uint32_t kDefaultCapacity = 1152000;

    explicit RecordingMemoryPool(uint32_t capacity = kDefaultCapacity);
    RecordingMemoryPool(const RecordingMemoryPool&) = delete;
    RecordingMemoryPool& operator=(const RecordingMemoryPool&) = delete;

    // Producer (audio thread): copies size bytes into a new block. False,
    // with nothing changed, when the free bytes do not hold it (a block of
    // up to half the capacity always fits into an empty pool). Never
    // allocates, locks or blocks.
    bool Take(const void* data, uint32_t size);

    // Consumer: the oldest block, or false when none is left.
    bool Front(const uint8_t** data, uint32_t* size);
    // Consumer: returns the oldest block to the pool.
    void Release();

    uint32_t GetCapacity() const { return m_nCapacity; }
    uint32_t GetFreeBytes() const { return m_nFreeBytes.load(std::memory_order_acquire); }

  private:
    static constexpr uint32_t kSkipToStart = 0xFFFFFFFFu;
    static constexpr uint32_t kAlign = 32;  // the header's slot, and the payload's alignment
    static uint32_t Padded(uint32_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }
    void PutHeader(uint32_t offset, uint32_t value);
    uint32_t GetHeader(uint32_t offset) const;

    const uint32_t m_nCapacity;
    uint32_t m_nReadOffset = 0;
    uint32_t m_nWriteOffset = 0;
    std::atomic<uint32_t> m_nFreeBytes;
    std::unique_ptr<uint8_t[]> m_pStorage;
    uint8_t* m_pBuffer;  // m_pStorage, aligned
};

}  // namespace OrvexFX
