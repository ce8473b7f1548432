// Work handed to a ThreadedQueue: its worker executes messages one at a time,
// in the order the queue accepted them. Messages are held by shared pointers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {
namespace OrvexInterprocess {

class MessageQueue;

class Message {
  public:
    enum Type : uint32_t {
        kTypeOrdinary = 0,
        kTypeSynchronous = 1,  // the sender waits until it has been executed
        kTypeStop = 2,         // ends the worker loop
    };

    Message() : m_nType(kTypeOrdinary) {}
    virtual ~Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    // Runs on the worker thread.
    virtual void Execute() = 0;

    // Set by the queue when the message is offered to it (the number is
    // taken even when the message is then refused).
    uint32_t GetSequenceNumber() const { return m_nSequenceNumber; }
    bool IsEnqueued() const { return m_bEnqueued; }
    // One or more messages were refused between the previous accepted
    // message and this one.
    bool IsAfterLoss() const { return m_bAfterLoss; }
    uint32_t GetType() const { return m_nType; }

  protected:
    explicit Message(uint32_t type) : m_nType(type) {}

  private:
    friend class MessageQueue;
    uint32_t m_nSequenceNumber = 0;
    bool m_bEnqueued = false;
    bool m_bAfterLoss = false;
    const uint32_t m_nType;
};

// A message whose sender waits for its execution. The handshake is a
// completion flag under the message's own mutex, so neither a spurious
// wake-up nor a signal that comes before the sender waits is lost.
class SynchronousMessage : public Message {
  public:
    SynchronousMessage() : Message(kTypeSynchronous) {}

    // Blocks until SignalDone. Never call it on the worker thread of the
    // queue that holds the message.
    void WaitForCompletion();
    // Called by the worker after Execute, and by Clear for a discarded message.
    void SignalDone();
    // Re-arms the handshake; the queue calls it when the message is accepted.
    void ResetDone();

  private:
    ZelmMutex m_mutex;
    std::condition_variable m_cond;
    bool m_bDone ZELM_GUARDED_BY(m_mutex) = false;
};

// Does nothing: once its sender returns, every message accepted before it
// has been executed.
class FlushMessage : public SynchronousMessage {
  public:
    void Execute() override {}
};

// Does nothing when executed; the worker loop ends after it.
class StopMessage : public Message {
  public:
    StopMessage() : Message(kTypeStop) {}
    void Execute() override {}
};

// The synchronous part of a message, or null for the other types.
SynchronousMessage* AsSynchronous(Message* pMessage);

}  // namespace OrvexInterprocess
}  // namespace OrvexFX
