/*
 * Fans text frames out to one bounded queue per subscriber. A single mutex guards the queues, the
 * last-data map and the flags, and one condition variable is shared by all readers. Publish copies
 * a frame into each queue and wakes the readers; Next hands a reader the front of its own queue.
 * Closing is final: nothing here resets m_bClosed, so later subscriptions get null.
 */
#include "ConsoleEvents.h"

#include <algorithm>

namespace zelmfx {

std::shared_ptr<ConsoleEvents::Subscriber> ConsoleEvents::Subscribe() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_subscribers.size() >= kMaxSubscribers || m_bClosed)
        return nullptr;
    m_subscribers.push_back(std::make_shared<Subscriber>());
    return m_subscribers.back();
}

void ConsoleEvents::Unsubscribe(const std::shared_ptr<Subscriber>& s) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), s),
                        m_subscribers.end());
}

void ConsoleEvents::Publish(const std::string& event, const std::string& json) {
    const std::string frame = "event: " + event + "\ndata: " + json + "\n\n";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nPublished;
        m_last[event] = json;
        for (const auto& s : m_subscribers) {
            // A queue that holds 16 frames loses its front before the 17th goes in, so its size
            // stays at 16 and dropped grows by one.
            if (s->frames.size() >= kCapacity) {
                s->frames.pop_front();
                ++s->dropped;
            }
            s->frames.push_back(frame);
        }
    }
    m_cond.notify_all();
}

bool ConsoleEvents::Next(Subscriber& s, std::string& frame, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // notify_all also wakes readers whose own queue is still empty; the predicate sends them back
    // to sleep for the rest of the wait. After a close, frames still queued are not delivered.
    m_cond.wait_for(lock, wait, [&] { return m_bClosed || s.closed || !s.frames.empty(); });
    if (m_bClosed || s.closed || s.frames.empty())
        return false;
    frame = std::move(s.frames.front());
    s.frames.pop_front();
    return true;
}

void ConsoleEvents::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosed = true;
        for (const auto& s : m_subscribers)
            s->closed = true;
    }
    m_cond.notify_all();
}

std::string ConsoleEvents::Last(const std::string& event) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_last.find(event);
    return it == m_last.end() ? std::string() : it->second;
}

uint64_t ConsoleEvents::Published() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPublished;
}

}  // namespace zelmfx
