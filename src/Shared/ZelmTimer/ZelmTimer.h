// One tick thread for every activity detector of the process (the thread
// count does not grow with the number of effects).
//
// Clients register themselves; on each pass the thread calls OnTick of
// every client, which answers when it next needs a pass. The thread waits
// until the earliest such time and, when no client needs one (no effect's
// work is live), blocks until woken: Add, Remove, shutdown and Wake wake it.
//
// Wake is the only call meant for the audio thread: no lock and no
// allocation, one write to an eventfd (one system call), made once when an
// effect goes from idle to processing, never per block.
//
// Remove returns only once the thread no longer runs, and will not run,
// that client's OnTick: after it the client may go.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Shared/ThreadAnnotations.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

class ZelmTimer {
  public:
    using Clock = std::chrono::steady_clock;

    class IClient {
      public:
        virtual ~IClient() = default;
        // On the tick thread. Returns when the client next needs a pass,
        // Clock::time_point::max() for "only when woken".
        virtual Clock::time_point OnTick(Clock::time_point now) = 0;
    };

    // The process-wide timer, created on first use; each client holds it,
    // so it outlives them.
    static std::shared_ptr<ZelmTimer> Shared();

    ZelmTimer();
    ~ZelmTimer();
    ZelmTimer(const ZelmTimer&) = delete;
    ZelmTimer& operator=(const ZelmTimer&) = delete;

    void Add(IClient* pClient);
    void Remove(IClient* pClient);
    // Audio thread (rare path): asks for a pass soon.
    void Wake() noexcept;

    // Whether the thread started (without it nothing ticks).
    bool IsRunning() const { return m_thread.joinable(); }

  private:
    void Run();
    bool IsClient(IClient* pClient) const ZELM_REQUIRES(m_mutex);

    int m_nEventFd = -1;
    std::atomic<bool> m_bExit{false};
    mutable ZelmMutex m_mutex;
    std::condition_variable m_idle;  // m_pRunning went back to null
    std::vector<IClient*> m_vClients ZELM_GUARDED_BY(m_mutex);
    IClient* m_pRunning ZELM_GUARDED_BY(m_mutex) = nullptr;  // the client whose OnTick runs now
    std::vector<IClient*> m_vSnapshot;                       // tick thread only
    std::thread::id m_tickThreadId ZELM_GUARDED_BY(m_mutex);
    std::thread m_thread;  // last: started once the rest is built
};

}  // namespace OrvexFX
