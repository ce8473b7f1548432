#include "Shared/NetworkManager/ZABaseServer.h"

#include <system_error>

#include "Log/OrvexLog.h"
#include "Shared/Utils/LibraryThread.h"

namespace OrvexFX {

ZABaseServer::ZABaseServer(std::shared_ptr<CBaseServer> pServer) : m_pServer(std::move(pServer)) {}

ZABaseServer::~ZABaseServer() {
    ZABaseServer::Disable();
}

bool ZABaseServer::Enable() {
    std::lock_guard<std::mutex> state(m_stateMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bRunning)
            return true;
    }
    if (m_thread.joinable())
        m_thread.join();  // a thread that ended with its server
    if (!m_pServer->Listen()) {
        ZLOGE("m_pServer->Listen() failed");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bRunning = true;
    }
    m_bStopRequested.store(false);
    try {
        m_thread = StartLibraryThread("zelm-server", [this] { ZaServerThread(); });
    } catch (const std::system_error&) {
        ZLOGE("pthread_create failed");
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bRunning = false;
        }
        m_pServer->Close();
        return false;
    }
    return true;
}

bool ZABaseServer::Disable() {
    m_bStopRequested.store(true);
    std::lock_guard<std::mutex> state(m_stateMutex);
    m_bStopRequested.store(true);  // again: an Enable may have run meanwhile
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bRunning = false;
    }
    m_pServer->Close();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            // A command of this server disabled it: the thread ends by itself.
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
    return true;
}

bool ZABaseServer::IsEnabled() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bRunning;
}

void ZABaseServer::ZaServerThread() {
    ZLOGD("ZABaseServer::ZaServerThread %p", static_cast<void*>(this));
    while (!m_bStopRequested.load()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_bRunning)
                break;
        }
        CDataSocket command = m_pServer->WaitOnCommand();
        if (m_bStopRequested.load())
            break;  // the record and its descriptors go with `command`
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_bRunning)
                break;  // the record and its descriptors go with `command`
        }
        if (!command.m_pData) {
            if (!m_pServer->IsEnabled()) {
                // Closed behind this object's back: end rather than spin.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_bRunning = false;
                break;
            }
            continue;
        }
        HandleCommand(&command);
    }
}

}  // namespace OrvexFX
