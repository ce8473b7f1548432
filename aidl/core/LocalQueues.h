// Message queues and an event flag of the adapter's own, in one process:
// the host's stand-in for the platform's fast message queues. Each queue
// has one writer and one reader; counts are in floats (Status records for
// the status queue). The event flag word is one futex word, as on a device.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "EffectQueues.h"

namespace zelmaidl {

// A single-producer single-consumer ring of floats.
class FloatRing {
  public:
    explicit FloatRing(size_t capacity);
    size_t Capacity() const { return m_capacity; }
    size_t Available() const;
    size_t Space() const { return m_capacity - Available(); }
    // Whole writes and reads only: false (nothing moved) when n does not fit.
    bool Write(const float* from, size_t n);
    bool Read(float* to, size_t n);

  private:
    const size_t m_capacity;
    std::unique_ptr<float[]> m_data;
    // Counts wrap at 2^32 (their difference stays right); each side keeps
    // its own position in the ring.
    std::atomic<uint32_t> m_written{0};
    std::atomic<uint32_t> m_read{0};
    size_t m_writeAt = 0;
    size_t m_readAt = 0;
};

class LocalQueues : public EffectQueues {
  public:
    LocalQueues() = default;

    bool AllocateData(size_t inputFloats, size_t outputFloats) override;
    size_t InputAvailable() const override;
    size_t OutputSpace() const override;
    bool ReadInput(float* to, size_t n) override;
    bool WriteOutput(const float* from, size_t n) override;
    bool WriteStatus(const Status& s) override;
    uint32_t Wait(uint32_t bits) override;
    void Wake(uint32_t bits) override;

    // The framework's side.
    FloatRing* Input() const { return m_input.get(); }
    FloatRing* Output() const { return m_output.get(); }
    // How many times the data queues were made (a reopen hands out new ones).
    unsigned Generation() const { return m_generation; }
    // Waits up to timeoutMs for one Status (the framework's blocking read,
    // with a bound so a fault cannot hang the emulation); false if none came.
    bool ReadStatus(Status& s, int timeoutMs);
    // A Status is waiting (nothing may appear after close).
    bool StatusPending() const { return m_statusFull.load(std::memory_order_acquire); }
    // Waits up to timeoutMs for one of `bits`; clears and returns those set.
    uint32_t WaitFor(uint32_t bits, int timeoutMs);
    // Clears and returns those of `bits` set now, without waiting.
    uint32_t Take(uint32_t bits);

  private:
    std::unique_ptr<FloatRing> m_input;
    std::unique_ptr<FloatRing> m_output;
    unsigned m_generation = 0;
    Status m_status;
    std::atomic<bool> m_statusFull{false};
    std::atomic<uint32_t> m_word{0};
};

}  // namespace zelmaidl
