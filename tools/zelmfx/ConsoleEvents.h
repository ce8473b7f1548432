// zelmfx console: the live frames a page listens to (server-sent events),
// fanned out to every open page. Each page has a queue of its own with room
// for kCapacity frames: a page that reads slowly loses its oldest frames,
// and nothing that publishes ever waits for a page.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelmfx {

class ConsoleEvents {
  public:
    static constexpr size_t kCapacity = 16;
    static constexpr size_t kMaxSubscribers = 8;

    struct Subscriber {
        std::deque<std::string> frames;
        uint64_t dropped = 0;
        bool closed = false;
    };

    // Null when kMaxSubscribers pages listen already.
    std::shared_ptr<Subscriber> Subscribe();
    void Unsubscribe(const std::shared_ptr<Subscriber>& s);
    // One frame ("event: NAME", "data: JSON") to every page.
    void Publish(const std::string& event, const std::string& json);
    // The next frame of s, waiting at most `wait`; false when none came or
    // the hub is closed.
    bool Next(Subscriber& s, std::string& frame, std::chrono::milliseconds wait);
    // Wakes every page's reader for good.
    void Close();
    uint64_t Published() const;
    // The data of the last frame of an event ("": none yet), for a page
    // that opens later.
    std::string Last(const std::string& event) const;

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::shared_ptr<Subscriber>> m_subscribers;
    std::map<std::string, std::string> m_last;
    uint64_t m_nPublished = 0;
    bool m_bClosed = false;
};

}  // namespace zelmfx
