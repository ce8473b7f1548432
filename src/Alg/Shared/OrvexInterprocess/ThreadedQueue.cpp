#include "Alg/Shared/OrvexInterprocess/ThreadedQueue.h"

#include <exception>
#include <system_error>

#include "Log/OrvexLog.h"
#include "Shared/Utils/LibraryThread.h"

namespace OrvexFX {
namespace OrvexInterprocess {

ThreadedQueue::ThreadedQueue(bool bAbortOnDestroy, std::shared_ptr<MessageQueue> pQueue,
                             StartWorker start)
    : m_pQueue(pQueue ? std::move(pQueue) : std::make_shared<MessageQueue>()),
      m_bAbortOnDestroy(bAbortOnDestroy) {
    if (start == kAtOnce) {
        ZelmRecursiveLock lock(m_mutex);
        StartWorkerOnce();
    }
}

bool ThreadedQueue::StartWorkerOnce() {
    if (m_bStarted)
        return true;
    m_bStarted = true;
    try {
        ZelmLock join(m_joinMutex);
        m_thread = StartLibraryThread("zelm-queue", [this] { Run(); });
        return true;
    } catch (const std::system_error&) {
        ZLOGA_E("thread constructor failed");
        // Nothing would ever execute a message: refuse them all.
        m_bStopping.store(true, std::memory_order_release);
        return false;
    }
}

ThreadedQueue::~ThreadedQueue() {
    if (m_bAbortOnDestroy)
        Abort();
    else
        Stop();
    // Normally EndWork has joined already; the thread is then no longer joinable and this returns
    // at once.
    Join();
}

bool ThreadedQueue::WorkerStarted() {
    ZelmRecursiveLock lock(m_mutex);
    return m_bStarted;
}

bool ThreadedQueue::Enqueue(const std::shared_ptr<Message>& pMessage) {
    return Enqueue(pMessage, true);
}

bool ThreadedQueue::Enqueue(const std::shared_ptr<Message>& pMessage, bool bCheckCapacity) {
    if (IsStopping())
        return false;
    {
        ZelmRecursiveLock lock(m_mutex);
        if (IsStopping() || !StartWorkerOnce() || !m_pQueue->Post(pMessage, bCheckCapacity))
            return false;
    }
    if (SynchronousMessage* sync = AsSynchronous(pMessage.get())) {
        if (OnWorker()) {
            ZLOGA_E("ThreadedQueue::Enqueue synchronous message on its own worker");
            return true;
        }
        sync->WaitForCompletion();
    }
    return true;
}

void ThreadedQueue::Stop() {
    ZLOGA_D("ThreadedQueue::Stop --->");
    EndWork(false);
    ZLOGA_D("ThreadedQueue::Stop <---");
}

void ThreadedQueue::FlushQueue() {
    ZLOGA_D("ThreadedQueue::FlushQueue");
    auto flush = std::make_shared<FlushMessage>();
    {
        ZelmRecursiveLock lock(m_mutex);
        if (IsStopping() || !StartWorkerOnce())
            return;
        m_pQueue->Clear();
        if (!m_pQueue->Post(flush, false)) {
            ZLOGA_E("Failed enqueue FlushMessage");
            return;
        }
    }
    if (OnWorker()) {
        ZLOGA_E("ThreadedQueue::FlushQueue on its own worker");
        return;
    }
    flush->WaitForCompletion();
}

void ThreadedQueue::Abort() {
    ZLOGA_D("ThreadedQueue::Abort --->");
    // Discarding and stopping in one step: nothing accepted in between is
    // executed by the drain. The join waits for the message being executed,
    // as a flush would.
    EndWork(true);
    ZLOGA_D("ThreadedQueue::Abort <---");
}

void ThreadedQueue::EndWork(bool discardPending) {
    {
        ZelmRecursiveLock lock(m_mutex);
        if (!IsStopping()) {
            if (discardPending)
                m_pQueue->Clear();
            if (!m_pQueue->Post(std::make_shared<StopMessage>(), false))
                ZLOGA_E("Failed enqueue StopMessage");
            m_bStopping.store(true, std::memory_order_release);
        }
    }
    Join();
}

void ThreadedQueue::Clear() {
    ZLOGA_ENTER();
    m_pQueue->Clear();
}

void ThreadedQueue::Join() {
    ZelmLock lock(m_joinMutex);
    if (!m_thread.joinable())
        return;
    if (OnWorker()) {
        ZLOGA_E("ThreadedQueue::Stop on its own worker");
        return;
    }
    m_thread.join();
}

void ThreadedQueue::Run() {
    m_workerId.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ZLOGA_D("ThreadedQueue::Run --->");
    for (;;) {
        std::shared_ptr<Message> message = m_pQueue->Dequeue();
        // An exception leaving a thread function terminates the process. Catching it here keeps
        // the worker alive and still lets the synchronous sender below be signalled.
        try {
            message->Execute();
        } catch (const std::exception& e) {
            ZLOGA_E("ThreadedQueue::Run message %u failed: %s", message->GetSequenceNumber(),
                    e.what());
        } catch (...) {
            ZLOGA_E("ThreadedQueue::Run message %u failed", message->GetSequenceNumber());
        }
        if (SynchronousMessage* sync = AsSynchronous(message.get()))
            sync->SignalDone();
        if (message->GetType() == Message::kTypeStop)
            break;
    }
    // Messages posted directly to the shared queue can land behind the stop message; this releases
    // their waiting senders.
    m_pQueue->Clear();
    ZLOGA_D("ThreadedQueue::Run <---");
}

}  // namespace OrvexInterprocess
}  // namespace OrvexFX
