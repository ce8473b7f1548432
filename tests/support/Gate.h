// Holds a worker thread inside a message until the test releases it, for
// tests that need messages to stay pending.
#pragma once

#include <condition_variable>
#include <mutex>

namespace zelmtest {

class Gate {
  public:
    // On the worker: reports that it is held, then waits for Release.
    void Pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bStarted = true;
        m_cond.notify_all();
        m_cond.wait(lock, [this] { return m_bOpen; });
        m_bFinished = true;
    }
    // Returns once the worker is held.
    void WaitStarted() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_bStarted; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_cond.notify_all();
    }
    bool Finished() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bFinished;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bStarted = false;
    bool m_bOpen = false;
    bool m_bFinished = false;
};

}  // namespace zelmtest
