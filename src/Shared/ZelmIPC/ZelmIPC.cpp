#include "Shared/ZelmIPC/ZelmIPC.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "Log/OrvexLog.h"
#include "Shared/NetworkManager/CNetworkManager.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/LibraryThread.h"
#include "Shared/Utils/ZelmMutex.h"
#include "Shared/ZelmIPC/AndroidPropertyManager.h"

namespace OrvexFX {

namespace {

// Read by the handler: plain lock-free atomics, nothing else.
std::atomic<int> s_nGetPropFD{-1};
std::atomic<int> s_nServerFD{-1};

extern "C" void ZelmSignalHandler(int nSignal) {
    // The handler can interrupt code that has just failed and not yet looked at errno, and write
    // may change it.
    const int savedErrno = errno;
    int fd = nSignal == SIGUSR1   ? s_nGetPropFD.load()
             : nSignal == SIGUSR2 ? s_nServerFD.load()
                                  : -1;
    if (fd >= 0) {
        uint64_t one = 1;
        ssize_t written = write(fd, &one, sizeof(one));
        (void)written;  // a full counter is still a wake-up
    }
    errno = savedErrno;
}

class CSignalControl {
  public:
    static CSignalControl& Instance() {
        // Both outlive the threads, which log and start the servers (the
        // network manager is made when a thread first starts them).
        OrvexLog::Instance();
        CNetworkManager::Reserve();
        static CSignalControl control;
        return control;
    }
    ~CSignalControl() { Unregister(); }

    bool Register(CSignalHooks hooks) {
        ZelmLock lock(m_mutex);
        if (m_bRegistered)
            return true;
        m_hooks = std::move(hooks);
        m_nStopFD = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_nStopFD < 0) {
            ZLOGE("eventfd failed with error: %s", strerror(errno));
            return false;
        }
        bool bProp = RegisterOne(SIGUSR1, "SIGUSR1", s_nGetPropFD, m_previousUsr1, m_threadGetProp,
                                 &CSignalControl::ThreadGetProp);
        bool bServer = RegisterOne(SIGUSR2, "SIGUSR2", s_nServerFD, m_previousUsr2, m_threadServer,
                                   &CSignalControl::ThreadServer);
        m_bRegistered = true;
        return bProp && bServer;
    }

    void Unregister() {
        ZelmLock lock(m_mutex);
        if (!m_bRegistered)
            return;
        // Handlers first, so nothing writes to the descriptors closed below.
        if (m_bUsr1Installed)
            sigaction(SIGUSR1, &m_previousUsr1, nullptr);
        if (m_bUsr2Installed)
            sigaction(SIGUSR2, &m_previousUsr2, nullptr);
        m_bUsr1Installed = m_bUsr2Installed = false;
        uint64_t one = 1;
        ssize_t written = write(m_nStopFD, &one, sizeof(one));
        (void)written;
        if (m_threadGetProp.joinable())
            m_threadGetProp.join();
        if (m_threadServer.joinable())
            m_threadServer.join();
        for (std::atomic<int>* fd : {&s_nGetPropFD, &s_nServerFD}) {
            int old = fd->exchange(-1);
            if (old >= 0)
                close(old);
        }
        close(m_nStopFD);
        m_nStopFD = -1;
        m_pPropertyManager.reset();
        m_hooks = CSignalHooks();
        m_bRegistered = false;
    }

    bool IsRegistered() {
        ZelmLock lock(m_mutex);
        return m_bRegistered;
    }

  private:
    using Routine = void (CSignalControl::*)(int);

    bool RegisterOne(int nSignal, const char* szName, std::atomic<int>& wakeFD,
                     struct sigaction& previous, std::thread& thread, Routine routine) {
        int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0) {
            ZLOGE("sigaction on %s failed with error: %s", szName, strerror(errno));
            return false;
        }
        // Stored before sigaction, so the first signal already finds its descriptor. A signal that
        // arrives before the thread runs is kept in the eventfd's counter until the first Wait.
        wakeFD.store(fd);
        struct sigaction action {};
        action.sa_handler = ZelmSignalHandler;
        // With all signals held back, the two handlers do not interrupt each other on one thread.
        // SA_RESTART spares interrupted calls elsewhere an EINTR where the system can resume them;
        // poll is not resumed, hence the retry in Wait.
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(nSignal, &action, &previous) != 0) {
            ZLOGE("sigaction on %s failed with error: %s", szName, strerror(errno));
            close(wakeFD.exchange(-1));
            return false;
        }
        (nSignal == SIGUSR1 ? m_bUsr1Installed : m_bUsr2Installed) = true;
        try {
            thread = StartLibraryThread(nSignal == SIGUSR1 ? "zelm-getprop" : "zelm-sigserver",
                                        [this, routine, fd] { (this->*routine)(fd); });
        } catch (const std::system_error& error) {
            // The handler and the descriptor stay in place here; the installed flag is already
            // set, so Unregister removes both.
            ZLOGE("pthread_create failed, return code: %d", error.code().value());
            return false;
        }
        return true;
    }

    // Waits for a wake-up; false when asked to stop.
    bool Wait(int fd) {
        while (true) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_nStopFD, POLLIN, 0}};
            int ready = poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                ZLOGE("poll failed, return code: %d", errno);
                return false;
            }
            // Tested before the wake-up, so a pass still pending at shutdown is dropped rather
            // than delaying the join.
            if (fds[1].revents != 0)
                return false;
            // One read takes the whole count: three signals during a pass leave 3, the read
            // returns 3 and clears it, and one more pass follows. A read that gets nothing goes
            // back to poll.
            uint64_t count = 0;
            if (read(fd, &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count)))
                return true;
        }
    }

    void ThreadGetProp(int fd) {
        while (Wait(fd)) {
            ZLOGD("Received signal: %s\n", "SIGUSR1");
            ZLOGV("void GetProp()");
            // Made at the first signal and reused by later ones; Unregister frees it after the
            // join.
            if (!m_pPropertyManager)
                m_pPropertyManager =
                    std::make_unique<AndroidPropertyManager>(m_hooks.pPropertyExecute);
            m_pPropertyManager->Parse();
        }
    }

    void StartServers() {
        if (m_hooks.startServers) {
            m_hooks.startServers();
            return;
        }
        CNetworkManager& manager = CNetworkManager::Instance();
        manager.EnableZAMServer();
        manager.EnableZVMServer();
    }

    void ThreadServer(int fd) {
        // Checked once before the first Wait, so servers enabled in the configuration start
        // without a signal and without holding up the caller of RegisterSignals.
        if (CIniFile::GetConfFile().GetValue("TCPIP", "TCPIP_ENABLE") == "1")
            StartServers();
        while (Wait(fd)) {
            ZLOGD("Received signal: %s\n", "SIGUSR2");
            StartServers();
        }
    }

    ZelmMutex m_mutex;
    bool m_bRegistered ZELM_GUARDED_BY(m_mutex) = false;
    bool m_bUsr1Installed ZELM_GUARDED_BY(m_mutex) = false;
    bool m_bUsr2Installed ZELM_GUARDED_BY(m_mutex) = false;
    struct sigaction m_previousUsr1 ZELM_GUARDED_BY(m_mutex) {};
    struct sigaction m_previousUsr2 ZELM_GUARDED_BY(m_mutex) {};
    std::thread m_threadGetProp;
    std::thread m_threadServer;
    int m_nStopFD = -1;
    // Set before the threads start, read only by them until they are joined.
    CSignalHooks m_hooks;
    std::unique_ptr<AndroidPropertyManager> m_pPropertyManager;  // property thread only
};

}  // namespace

bool RegisterSignals(CSignalHooks hooks) {
    return CSignalControl::Instance().Register(std::move(hooks));
}

void UnregisterSignals() {
    CSignalControl::Instance().Unregister();
}

bool AreSignalsRegistered() {
    return CSignalControl::Instance().IsRegistered();
}

}  // namespace OrvexFX
