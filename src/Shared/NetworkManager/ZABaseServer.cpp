#include "Shared/NetworkManager/ZABaseServer.h"

#include <pthread.h>

#include <system_error>

#include "Log/OrvexLog.h"
#include "Shared/Utils/LibraryThread.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

namespace {

// The server whose thread this is, if any. A thread-specific key rather than
// thread_local: a library loaded with dlopen reaches ELF thread-local storage
// through __tls_get_addr, which bionic has only from API level 29.
class CThreadServerSlot {
  public:
    CThreadServerSlot() : m_bValid(pthread_key_create(&m_key, nullptr) == 0) {}
    ~CThreadServerSlot() {
        if (m_bValid)
            pthread_key_delete(m_key);
    }
    CThreadServerSlot(const CThreadServerSlot&) = delete;
    CThreadServerSlot& operator=(const CThreadServerSlot&) = delete;

    const ZABaseServer* Get() const {
        return m_bValid ? static_cast<const ZABaseServer*>(pthread_getspecific(m_key)) : nullptr;
    }
    void Set(const ZABaseServer* pServer) {
        if (m_bValid)
            pthread_setspecific(m_key, pServer);
    }

  private:
    pthread_key_t m_key{};
    const bool m_bValid;
};

CThreadServerSlot& ThreadServer() {
    static CThreadServerSlot slot;
    return slot;
}

// Counts a thread that is not the server's own for the length of a scope.
class COutsideCaller {
  public:
    explicit COutsideCaller(std::atomic<int>& count) : m_rCount(count) { ++m_rCount; }
    ~COutsideCaller() { --m_rCount; }
    COutsideCaller(const COutsideCaller&) = delete;
    COutsideCaller& operator=(const COutsideCaller&) = delete;

  private:
    std::atomic<int>& m_rCount;
};

}  // namespace

ZABaseServer::ZABaseServer(std::shared_ptr<CBaseServer> pServer) : m_pServer(std::move(pServer)) {}

ZABaseServer::~ZABaseServer() {
    ZABaseServer::Disable();
}

bool ZABaseServer::IsServerThread() const {
    return ThreadServer().Get() == this;
}

bool ZABaseServer::Enable() {
    if (IsServerThread()) {
        std::unique_lock<std::mutex> state(m_stateMutex.native(), std::try_to_lock);
        {
            ZelmLock lock(m_mutex);
            if (m_bRunning)
                return true;
        }
        // Stopped by this very command: whoever holds the state lock now is
        // about to join this thread, which must not wait for it.
        if (!state.owns_lock() || m_nOutsideCallers.load() > 0) {
            ZLOGW("server is being stopped by another thread: not enabled");
            return false;
        }
        if (!m_pServer->Listen()) {
            ZLOGE("m_pServer->Listen() failed");
            return false;
        }
        ZelmLock lock(m_mutex);
        m_bRunning = true;
        m_bStopRequested.store(false);  // this thread goes on once its command returns
        return true;
    }
    COutsideCaller outside(m_nOutsideCallers);
    ZelmLock state(m_stateMutex);
    {
        ZelmLock lock(m_mutex);
        if (m_bRunning)
            return true;
    }
    if (m_thread.joinable())
        m_thread.join();  // ended with its server, or stopped by one of its commands
    if (!m_pServer->Listen()) {
        ZLOGE("m_pServer->Listen() failed");
        return false;
    }
    {
        ZelmLock lock(m_mutex);
        m_bRunning = true;
    }
    m_bStopRequested.store(false);
    try {
        m_thread = StartLibraryThread("zelm-server", [this] { ZaServerThread(); });
    } catch (const std::system_error&) {
        ZLOGE("pthread_create failed");
        {
            ZelmLock lock(m_mutex);
            m_bRunning = false;
        }
        m_pServer->Close();
        return false;
    }
    return true;
}

bool ZABaseServer::Disable() {
    m_bStopRequested.store(true);
    if (IsServerThread()) {
        // A command of this server: the thread ends when the command returns.
        {
            ZelmLock lock(m_mutex);
            m_bRunning = false;
        }
        m_pServer->Close();
        return true;
    }
    COutsideCaller outside(m_nOutsideCallers);
    ZelmLock state(m_stateMutex);
    m_bStopRequested.store(true);  // again: an Enable may have run meanwhile
    {
        ZelmLock lock(m_mutex);
        m_bRunning = false;
    }
    m_pServer->Close();
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

bool ZABaseServer::IsEnabled() {
    ZelmLock lock(m_mutex);
    return m_bRunning;
}

void ZABaseServer::ZaServerThread() {
    ThreadServer().Set(this);
    ZLOGD("ZABaseServer::ZaServerThread %p", static_cast<void*>(this));
    // The running flag is read without the lock (it is written under it):
    // a set costs the loop no lock.
    while (!m_bStopRequested.load()) {
        if (!m_bRunning.load())
            break;
        CDataSocket command = m_pServer->WaitOnCommand();
        if (m_bStopRequested.load())
            break;  // the record and its descriptors go with `command`
        if (!m_bRunning.load())
            break;  // the record and its descriptors go with `command`
        if (!command.m_pData) {
            if (!m_pServer->IsEnabled()) {
                // Closed behind this object's back: end rather than spin.
                ZelmLock lock(m_mutex);
                m_bRunning = false;
                break;
            }
            continue;
        }
        HandleCommand(&command);
    }
    ThreadServer().Set(nullptr);
}

}  // namespace OrvexFX
