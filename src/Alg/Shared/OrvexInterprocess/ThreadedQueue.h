// One worker thread that executes the messages of a MessageQueue in order.
//
// Senders may be any threads. No lock is held while a sender waits for a
// synchronous message or while Stop joins the worker, so a slow message
// never holds up the senders of ordinary ones; once stopping, Enqueue is
// refused without taking a lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "Alg/Shared/OrvexInterprocess/Message.h"
#include "Alg/Shared/OrvexInterprocess/MessageQueue.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {
namespace OrvexInterprocess {

class ThreadedQueue {
  public:
    // Starts the worker at once, or with kOnFirstMessage when the first
    // message (or flush) is accepted: a queue that may never be used costs
    // no thread. A null queue gets a MessageQueue of the default capacity.
    enum StartWorker { kAtOnce, kOnFirstMessage };
    ThreadedQueue(bool bAbortOnDestroy, std::shared_ptr<MessageQueue> pQueue,
                  StartWorker start = kAtOnce);
    // Abort when the flag was given, otherwise Stop.
    ~ThreadedQueue();
    ThreadedQueue(const ThreadedQueue&) = delete;
    ThreadedQueue& operator=(const ThreadedQueue&) = delete;

    // With the capacity check; false while stopping or when refused. A
    // synchronous message returns once executed (or discarded by Clear).
    bool Enqueue(const std::shared_ptr<Message>& pMessage);
    // The same, for messages that must not be lost to a full queue (the
    // caller bounds how many of those it sends).
    bool Enqueue(const std::shared_ptr<Message>& pMessage, bool bCheckCapacity);
    // Executes every message accepted so far, then ends the worker. Never
    // call it on the worker thread.
    void Stop();
    // Discards the pending messages and waits until the one being executed,
    // if any, has finished.
    void FlushQueue();
    // Discards the pending messages, then stops.
    void Abort();
    // Discards the pending messages.
    void Clear();

    bool IsStopping() const { return m_bStopping.load(std::memory_order_acquire); }
    // Whether a worker was started (or its start tried): none has run a
    // message otherwise.
    bool WorkerStarted();
    const std::shared_ptr<MessageQueue>& GetQueue() const { return m_pQueue; }

  private:
    void Run();
    // Enqueues the stop message (after discarding the pending ones when
    // asked), sets the stopping flag, then joins the worker.
    void EndWork(bool discardPending);
    void Join();
    // False when the worker could not start: the queue then refuses
    // everything, as it is stopping.
    bool StartWorkerOnce() ZELM_REQUIRES(m_mutex);
    bool OnWorker() const {
        return m_workerId.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    std::shared_ptr<MessageQueue> m_pQueue;
    // Serialises accepting a message with setting the stopping flag, so no
    // message lands behind the stop message.
    ZelmRecursiveMutex m_mutex;
    ZelmMutex m_joinMutex;
    std::atomic<bool> m_bStopping{false};
    const bool m_bAbortOnDestroy;
    std::atomic<std::thread::id> m_workerId{};  // set by the worker itself
    bool m_bStarted ZELM_GUARDED_BY(m_mutex) = false;
    // Last: started once the rest is built; joined once, under m_joinMutex.
    std::thread m_thread ZELM_GUARDED_BY(m_joinMutex);
};

}  // namespace OrvexInterprocess
}  // namespace OrvexFX
