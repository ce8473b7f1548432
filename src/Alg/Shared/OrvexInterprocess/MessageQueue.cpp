#include "Alg/Shared/OrvexInterprocess/MessageQueue.h"

#include "Log/OrvexLog.h"

namespace OrvexFX {
namespace OrvexInterprocess {

// Capacity 0 is valid and makes every checked message be refused; -1 or 1000 falls outside the
// range and gives the default.
MessageQueue::MessageQueue(int32_t capacity)
    : m_nCapacity(capacity >= 0 && capacity <= 999 ? static_cast<uint32_t>(capacity)
                                                   : kDefaultCapacity) {}

MessageQueue::~MessageQueue() {
    Clear();
}

bool MessageQueue::Enqueue(const std::shared_ptr<Message>& pMessage) {
    return Enqueue(pMessage, true);
}

bool MessageQueue::Enqueue(const std::shared_ptr<Message>& pMessage, bool bCheckCapacity) {
    if (!Post(pMessage, bCheckCapacity))
        return false;
    // True means accepted, not executed: Clear also ends this wait, by signalling a message it
    // discarded.
    if (SynchronousMessage* sync = AsSynchronous(pMessage.get()))
        sync->WaitForCompletion();
    return true;
}

bool MessageQueue::Post(const std::shared_ptr<Message>& pMessage, bool bCheckCapacity) {
    if (!pMessage) {
        ZLOGA_E("MessageQueue::Enqueue() NULL pMessage");
        return false;
    }
    if (SynchronousMessage* sync = AsSynchronous(pMessage.get()))
        sync->ResetDone();
    uint32_t sequence;
    bool accepted = false;
    {
        ZelmLock lock(m_mutex);
        sequence = ++m_nAttempts;
        pMessage->m_nSequenceNumber = sequence;
        pMessage->m_bEnqueued = true;
        if (!bCheckCapacity || m_queue.size() < m_nCapacity) {
            accepted = true;
            pMessage->m_bAfterLoss = m_nLastAccepted != sequence - 1;
            m_nLastAccepted = sequence;
            m_queue.push_back(pMessage);
            m_cond.notify_one();
        }
    }
    // Logged outside the lock: the Android log may be slow.
    if (!accepted) {
        ZLOGA_E("MessageQueue::Enqueue() Message Queue full");
        return false;
    }
    ZLOGA_D("MessageQueue::Enqueue %d", static_cast<int>(sequence));
    return true;
}

std::shared_ptr<Message> MessageQueue::Dequeue() {
    std::shared_ptr<Message> message;
    {
        ZelmUniqueLock lock(m_mutex);
        while (m_queue.empty())
            m_cond.wait(lock.native());
        message = std::move(m_queue.front());
        m_queue.pop_front();
    }
    ZLOGA_D("MessageQueue::Dequeue %d", static_cast<int>(message->GetSequenceNumber()));
    return message;
}

void MessageQueue::Clear() {
    ZLOGA_ENTER();
    std::deque<std::shared_ptr<Message>> discarded;
    {
        ZelmLock lock(m_mutex);
        discarded.swap(m_queue);
    }
    // Signalled and released outside the lock: a message's destructor may
    // log, or even enqueue.
    for (const auto& message : discarded) {
        if (SynchronousMessage* sync = AsSynchronous(message.get()))
            sync->SignalDone();
    }
}

size_t MessageQueue::GetPendingCount() const {
    ZelmLock lock(m_mutex);
    return m_queue.size();
}

}  // namespace OrvexInterprocess
}  // namespace OrvexFX
