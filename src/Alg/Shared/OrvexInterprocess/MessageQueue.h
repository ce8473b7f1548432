// A bounded FIFO of messages for one worker. A full queue never makes a
// sender wait: the message is refused and the next accepted one carries the
// after-loss flag, so the consumer can show the gap.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "Alg/Shared/OrvexInterprocess/Message.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {
namespace OrvexInterprocess {

class MessageQueue {
  public:
    static constexpr uint32_t kDefaultCapacity = 1000;

    // A capacity outside 0..999 gives kDefaultCapacity.
    explicit MessageQueue(int32_t capacity = static_cast<int32_t>(kDefaultCapacity));
    virtual ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Enqueue with the capacity check.
    virtual bool Enqueue(const std::shared_ptr<Message>& pMessage);
    // Blocks while the queue is empty; returns the oldest message.
    virtual std::shared_ptr<Message> Dequeue();
    // Discards every pending message; the senders of synchronous ones stop
    // waiting.
    virtual void Clear();
    virtual uint32_t GetCapacity() const { return m_nCapacity; }
    // Accepts the message unless it is null, or bCheckCapacity is set and
    // the queue is full; then waits for its execution when it is
    // synchronous. True when accepted.
    virtual bool Enqueue(const std::shared_ptr<Message>& pMessage, bool bCheckCapacity);

    // Enqueue without the wait for a synchronous message (the caller waits
    // with WaitForCompletion once it has released its own locks).
    bool Post(const std::shared_ptr<Message>& pMessage, bool bCheckCapacity);
    size_t GetPendingCount() const;

  private:
    const uint32_t m_nCapacity;
    mutable ZelmMutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::shared_ptr<Message>> m_queue ZELM_GUARDED_BY(m_mutex);
    // Every offered message, accepted or not; the sequence number of the
    // last accepted one.
    uint32_t m_nAttempts ZELM_GUARDED_BY(m_mutex) = 0;
    uint32_t m_nLastAccepted ZELM_GUARDED_BY(m_mutex) = 0;
};

}  // namespace OrvexInterprocess
}  // namespace OrvexFX
