#include "Shared/ZelmTimer/ZelmTimer.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ThreadSignals.h"

namespace OrvexFX {

std::shared_ptr<ZelmTimer> ZelmTimer::Shared() {
    // The logger first, so that it outlives the thread, which logs through it.
    OrvexLog::Instance();
    static std::shared_ptr<ZelmTimer> instance = std::make_shared<ZelmTimer>();
    return instance;
}

ZelmTimer::ZelmTimer() {
    m_nEventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_nEventFd < 0) {
        ZLOGE("ZelmTimer eventfd failed: %s", strerror(errno));
        return;
    }
    try {
        // A new thread inherits its creator's signal mask, so this object must be alive while the
        // thread is constructed.
        CLibraryThreadSignalMask mask;
        m_thread = std::thread(&ZelmTimer::Run, this);
    } catch (const std::system_error&) {
        ZLOGE("pthread_create failed");
    }
}

ZelmTimer::~ZelmTimer() {
    // The flag goes first: otherwise the thread could use up the wake-up, still see false and
    // sleep again, and the join would hang.
    m_bExit.store(true, std::memory_order_release);
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_nEventFd >= 0)
        close(m_nEventFd);
}

void ZelmTimer::Wake() noexcept {
    if (m_nEventFd < 0)
        return;
    const uint64_t one = 1;
    // Non-blocking; it can fail only when the counter is full, and then a
    // wake-up is pending anyway.
    ssize_t n;
    do {
        n = write(m_nEventFd, &one, sizeof(one));
    } while (n < 0 && errno == EINTR);
}

void ZelmTimer::Add(IClient* pClient) {
    if (pClient == nullptr)
        return;
    {
        ZelmLock lock(m_mutex);
        if (!IsClient(pClient))
            m_vClients.push_back(pClient);
    }
    Wake();
}

void ZelmTimer::Remove(IClient* pClient) {
    ZelmUniqueLock lock(m_mutex);
    m_vClients.erase(std::remove(m_vClients.begin(), m_vClients.end(), pClient), m_vClients.end());
    // A client removing itself from its own OnTick needs no wait: the tick
    // thread does not touch it once OnTick returns.
    if (std::this_thread::get_id() == m_tickThreadId)
        return;
    while (m_pRunning == pClient)
        m_idle.wait(lock.native());
}

bool ZelmTimer::IsClient(IClient* pClient) const {
    return std::find(m_vClients.begin(), m_vClients.end(), pClient) != m_vClients.end();
}

void ZelmTimer::Run() {
    {
        ZelmLock lock(m_mutex);
        m_tickThreadId = std::this_thread::get_id();
    }
    Clock::time_point next = Clock::time_point::max();
    while (!m_bExit.load(std::memory_order_acquire)) {
        int timeoutMs = -1;
        if (next != Clock::time_point::max()) {
            const auto left = next - Clock::now();
            // Rounded up, so that the pass does not come before it is due.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(ms, 0, 60000));
        }
        struct pollfd p = {m_nEventFd, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            ZLOGE("ZelmTimer poll failed: %s", strerror(errno));
            break;
        }
        if (ready > 0) {
            uint64_t count;
            (void)!read(m_nEventFd, &count, sizeof(count));
        }
        if (m_bExit.load(std::memory_order_acquire))
            break;
        {
            ZelmLock lock(m_mutex);
            m_vSnapshot.assign(m_vClients.begin(), m_vClients.end());
        }
        const Clock::time_point now = Clock::now();
        next = Clock::time_point::max();
        for (IClient* pClient : m_vSnapshot) {
            {
                ZelmLock lock(m_mutex);
                if (!IsClient(pClient))
                    continue;  // removed since the snapshot
                m_pRunning = pClient;
            }
            const Clock::time_point due = pClient->OnTick(now);
            {
                ZelmLock lock(m_mutex);
                m_pRunning = nullptr;
            }
            m_idle.notify_all();
            next = std::min(next, due);
        }
    }
}

}  // namespace OrvexFX
