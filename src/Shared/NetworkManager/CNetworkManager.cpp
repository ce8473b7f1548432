#include "Shared/NetworkManager/CNetworkManager.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <utility>

#include "Log/OrvexLog.h"
#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/CEffectSocketExecute.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/Utils/OnFirstUse.h"
#include "Shared/Utils/ZelmMutex.h"
#include "Shared/ZelmEffects/CCommandEffectInterfaceExecute.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"
#include "zplatform/DevicePath.h"
#include "zplatform/UserIds.h"

namespace OrvexFX {

namespace {

const char* const kSection = "TCPIP";

std::vector<uid_t> DefaultUids(bool bEffectSockets) {
    // The tuning tool runs as the shell user; the companion application
    // reaches effects' sockets as the system user.
#ifdef __ANDROID__
    std::vector<uid_t> uids = {getuid(), zplatform::kAidRoot, zplatform::kAidShell};
    if (bEffectSockets)
        uids.push_back(zplatform::kAidSystem);
#else
    // On a host those numbers are ordinary users: the host user and root.
    (void)bEffectSockets;
    std::vector<uid_t> uids = {getuid(), zplatform::kAidRoot};
#endif
    return uids;
}

bool IsDotPart(const std::string& part) {
    return part == "." || part == "..";
}

}  // namespace

// Forwards to the executor set in it, if any; a server is built with it, so
// the executor can be set and cleared while the server runs.
class CNetworkManager::CExecuteSlot : public ICommandsExecute {
  public:
    void Set(std::shared_ptr<ICommandsExecute> pExecute) {
        ZelmLock lock(m_mutex);
        m_pExecute = std::move(pExecute);
    }
    void Execute(CDataSocket* pData) override {
        std::shared_ptr<ICommandsExecute> pExecute;
        {
            ZelmLock lock(m_mutex);
            pExecute = m_pExecute;
        }
        if (pExecute)
            pExecute->Execute(pData);
        else if (pData->m_pData)
            ZLOGW("no executor for tuning command %u", pData->m_pData->nCommand);
    }

  private:
    ZelmMutex m_mutex;
    std::shared_ptr<ICommandsExecute> m_pExecute ZELM_GUARDED_BY(m_mutex);
};

// Splits at commas and trims spaces and tabs. One bad or empty item fails the whole text and
// leaves no ids: "0, 2000" gives 0 and 2000, while "0,,2000", "0," and "" give false and an empty
// list.
bool CNetworkSettings::ParseUidList(const std::string& text, std::vector<uid_t>& uids) {
    uids.clear();
    size_t start = 0;
    // Equality is allowed so that the empty item after a trailing comma is still seen and refused.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t b = item.find_first_not_of(" \t");
        size_t e = item.find_last_not_of(" \t");
        item = b == std::string::npos ? "" : item.substr(b, e - b + 1);
        // Ten digits are enough for 4294967295 and cannot overflow strtoull; 4294967296 also has
        // ten and is caught by the range test.
        bool digits = !item.empty() && item.size() <= 10 &&
                      item.find_first_not_of("0123456789") == std::string::npos;
        unsigned long long value = digits ? std::strtoull(item.c_str(), nullptr, 10) : 0;
        if (!digits || value > UINT32_MAX) {
            uids.clear();
            return false;
        }
        uids.push_back(static_cast<uid_t>(value));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

CNetworkSettings CNetworkSettings::FromConfiguration(const CIniFile& conf) {
    CNetworkSettings settings;
    settings.bBindAllInterfaces = conf.GetValue(kSection, "BIND_ALL_INTERFACES") == "1";
    settings.vTcpAllowedUids = DefaultUids(false);
    settings.vUnixAllowedUids = DefaultUids(true);
    struct {
        const char* key;
        std::vector<uid_t>* list;
    } lists[] = {{"TCP_ALLOWED_UIDS", &settings.vTcpAllowedUids},
                 {"UNIX_ALLOWED_UIDS", &settings.vUnixAllowedUids}};
    for (const auto& entry : lists) {
        std::string value = conf.GetValue(kSection, entry.key);
        if (!value.empty() && !ParseUidList(value, *entry.list))
            ZLOGE("%s \"%s\" is not a list of user ids: nobody may connect", entry.key,
                  value.c_str());
    }
    // Other ports let a host run beside another (0: the system picks one).
    struct {
        const char* key;
        uint16_t* port;
    } ports[] = {{"ZAM_PORT", &settings.nZAMPort}, {"ZVM_PORT", &settings.nZVMPort}};
    for (const auto& entry : ports) {
        std::string value = conf.GetValue(kSection, entry.key);
        if (value.empty())
            continue;
        bool digits =
            value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos;
        unsigned long port = digits ? std::strtoul(value.c_str(), nullptr, 10) : 0;
        if (digits && port <= UINT16_MAX)
            *entry.port = static_cast<uint16_t>(port);
        else
            ZLOGE("%s \"%s\" is not a port: %u stays", entry.key, value.c_str(), *entry.port);
    }
    // The slot of a client that went quiet is free again after this long.
    std::string idle = conf.GetValue(kSection, "TCP_IDLE_SECONDS");
    if (!idle.empty()) {
        bool digits = idle.size() <= 6 && idle.find_first_not_of("0123456789") == std::string::npos;
        if (digits)
            settings.nTcpIdleSeconds =
                static_cast<unsigned>(std::strtoul(idle.c_str(), nullptr, 10));
        else
            ZLOGE("TCP_IDLE_SECONDS \"%s\" is not a number of seconds: %u stays", idle.c_str(),
                  settings.nTcpIdleSeconds);
    }
    settings.strSocketFolder = conf.GetValue(kSection, "SOCKET_FOLDER");
    if (settings.strSocketFolder.empty())
        settings.strSocketFolder = ZelmEffectRecording::GetRecordingDirectory(GetPlatformLevel());
    return settings;
}

namespace {

// An effect's servers: the calls that open make the network manager, the
// others answer as one that has no server would.
class LazyEffectServers final : public IEffectServers {
  public:
    bool SetTuningServersEnabled(bool bEnable) override {
        return CNetworkManager::Instance().SetTuningServersEnabled(bEnable);
    }
    bool CreateEffectServer(const std::string& strName, bool bIsAbstractSocket,
                            ZelmEffectInterface* pEffect) override {
        return CNetworkManager::Instance().CreateEffectServer(strName, bIsAbstractSocket, pEffect);
    }
    bool CloseEffectServer(const std::string& strName) override {
        CNetworkManager* network = CNetworkManager::IfMade();
        return network != nullptr && network->CloseEffectServer(strName);
    }
    size_t CloseEffectServersOf(ZelmEffectInterface* pEffect) override {
        CNetworkManager* network = CNetworkManager::IfMade();
        return network != nullptr ? network->CloseEffectServersOf(pEffect) : 0;
    }
    bool SendToClients(const std::string& strName, const uint8_t* pData, size_t nLen) override {
        CNetworkManager* network = CNetworkManager::IfMade();
        return network != nullptr && network->SendToClients(strName, pData, nLen);
    }
};

struct NetworkSlot {
    // Declared first: destroyed last, after the hook it may still run.
    OnFirstUse<CNetworkManager> manager;
    ZelmMutex hookMutex;
    std::function<void(CNetworkManager&)> onMade ZELM_GUARDED_BY(hookMutex);
    // Here, not a static of its own: effects the host left reach it while
    // the effects manager releases them.
    LazyEffectServers servers;
};

NetworkSlot& Slot() {
    OrvexLog::Instance();  // outlives the servers, which log
    static NetworkSlot slot;
    return slot;
}

}  // namespace

CNetworkManager& CNetworkManager::Instance() {
    NetworkSlot& slot = Slot();
    return slot.manager.Get([&slot] {
        // Owned here until the hook has run: a hook that throws leaves nothing.
        auto network = std::make_unique<CNetworkManager>(
            CNetworkSettings::FromConfiguration(CIniFile::GetConfFile()));
        ZelmLock lock(slot.hookMutex);
        if (slot.onMade)
            slot.onMade(*network);
        return network.release();
    });
}

void CNetworkManager::Reserve() {
    Slot();
}

CNetworkManager* CNetworkManager::IfMade() {
    return Slot().manager.IfMade();
}

void CNetworkManager::SetOnMade(std::function<void(CNetworkManager&)> onMade) {
    NetworkSlot& slot = Slot();
    ZelmLock lock(slot.hookMutex);
    slot.onMade = std::move(onMade);
    if (CNetworkManager* network = slot.manager.IfMade()) {
        if (slot.onMade)
            slot.onMade(*network);
    }
}

IEffectServers& CNetworkManager::EffectServers() {
    return Slot().servers;
}

CNetworkManager::CNetworkManager(CNetworkSettings settings)
    : m_settings(std::move(settings)),
      m_pZAMExecute(std::make_shared<CExecuteSlot>()),
      m_pZVMExecute(std::make_shared<CExecuteSlot>()) {
    m_pZAMSocket =
        std::make_shared<CTCPServer>(std::make_shared<CCommandsParser>(), m_settings.nZAMPort);
    m_pZVMSocket =
        std::make_shared<CTCPServer>(std::make_shared<CCommandsParser>(), m_settings.nZVMPort);
    for (const auto& socket : {m_pZAMSocket, m_pZVMSocket}) {
        socket->SetBindAllInterfaces(m_settings.bBindAllInterfaces);
        socket->SetAllowedUids(m_settings.vTcpAllowedUids);
        socket->SetIdleLimit(std::chrono::seconds(m_settings.nTcpIdleSeconds));
    }
    m_pZAMServer = std::make_shared<CZAServer>(m_pZAMSocket, m_pZAMExecute);
    m_pZVMServer = std::make_shared<CZAServer>(m_pZVMSocket, m_pZVMExecute);
}

CNetworkManager::~CNetworkManager() {
    std::map<std::string, std::shared_ptr<CZAServer>> servers;
    {
        ZelmRecursiveLock lock(m_mutex);
        servers.swap(m_mapUnixServers);
    }
    for (auto& entry : servers)
        entry.second->Disable();
    m_pZAMServer->Disable();
    m_pZVMServer->Disable();
    JoinEndedServers();
}

bool CNetworkManager::EnableZAMServer() {
    return m_pZAMServer->Enable();
}
bool CNetworkManager::DisableZAMServer() {
    return m_pZAMServer->Disable();
}
bool CNetworkManager::EnableZVMServer() {
    return m_pZVMServer->Enable();
}
bool CNetworkManager::DisableZVMServer() {
    return m_pZVMServer->Disable();
}
// May be called while the server runs; a null executor empties the slot, and commands are then
// logged and not run.
void CNetworkManager::SetZAMExecute(std::shared_ptr<ICommandsExecute> pExecute) {
    m_pZAMExecute->Set(std::move(pExecute));
}
void CNetworkManager::SetZVMExecute(std::shared_ptr<ICommandsExecute> pExecute) {
    m_pZVMExecute->Set(std::move(pExecute));
}

// Turns a name into a device path directly inside the socket folder, or returns an empty string to
// refuse it. With the folder /data/x, both "a" and "/data/x/a" lead to /data/x/a, while "b/a",
// "/data/x/b/a" and "/data/x/" are refused.
std::string CNetworkManager::ResolveSocketPath(const std::string& strName) const {
    if (strName.empty() || strName.find('\0') != std::string::npos)
        return "";
    size_t start = 0;
    while (start <= strName.size()) {
        size_t slash = strName.find('/', start);
        // Compares whole parts between slashes, so "a/../b" is refused but "a..b" is an ordinary
        // name.
        if (IsDotPart(strName.substr(
                start, slash == std::string::npos ? std::string::npos : slash - start)))
            return "";
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string folder = m_settings.strSocketFolder;
    // Trailing slashes are dropped because the directory part of a full name is compared without
    // one.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string devicePath;
    if (strName.find('/') == std::string::npos) {
        devicePath = folder + "/" + strName;
    } else {
        size_t last = strName.rfind('/');
        if (strName[0] != '/' || last + 1 == strName.size() || strName.substr(0, last) != folder)
            return "";
        devicePath = strName;
    }
    return zplatform::ResolveDevicePath(devicePath);
}

bool CNetworkManager::CreateAndListenUnixServerSocket(const std::string& strName,
                                                      std::shared_ptr<ICommandsExecute> pExecute,
                                                      bool bIsAbstractSocket) {
    ZLOGD("CNetworkManager::CreateAndListenUnixServerSocket %s", strName.c_str());
    ZelmRecursiveLock lock(m_mutex);
    if (m_mapUnixServers.count(strName) != 0 || m_setClosing.count(strName) != 0) {
        ZLOGE("Already exist %s", strName.c_str());
        return false;
    }
    if (m_mapUnixServers.size() + m_setClosing.size() >= kMaxUnixServers) {
        ZLOGE("Failed listen unix socket %s: %zu Unix servers already", strName.c_str(),
              m_mapUnixServers.size());
        return false;
    }
    std::string path = bIsAbstractSocket ? strName : ResolveSocketPath(strName);
    if (path.empty() || path.size() > CUnixServer::kMaxPathLength) {
        ZLOGE("Failed listen unix socket %s: name refused", strName.c_str());
        return false;
    }
    if (!bIsAbstractSocket) {
        auto served = m_mapServedPaths.find(path);
        if (served != m_mapServedPaths.end()) {
            ZLOGE("Failed listen unix socket %s: %s is served already as %s", strName.c_str(),
                  path.c_str(), served->second.c_str());
            return false;
        }
    }
    auto pSocket =
        std::make_shared<CUnixServer>(std::make_shared<CCommandsParser>(), path, bIsAbstractSocket);
    pSocket->SetAllowedUids(m_settings.vUnixAllowedUids);
    auto pServer = std::make_shared<CZAServer>(pSocket, std::move(pExecute));
    if (!pServer->Enable()) {
        ZLOGE("Failed listen unix socket %s", strName.c_str());
        return false;
    }
    m_mapUnixServers[strName] = std::move(pServer);
    if (!bIsAbstractSocket)
        m_mapServedPaths[path] = strName;
    return true;
}

bool CNetworkManager::CloseUnixServerSocket(const std::string& strName) {
    ZLOGD("CNetworkManager::CloseUnixServerSocket %s", strName.c_str());
    JoinEndedServers();
    std::shared_ptr<CZAServer> pServer;
    {
        ZelmRecursiveLock lock(m_mutex);
        auto it = m_mapUnixServers.find(strName);
        if (it == m_mapUnixServers.end()) {
            ZLOGE("Doesn't exist %s", strName.c_str());
            return false;
        }
        pServer = std::move(it->second);
        m_mapUnixServers.erase(it);
        m_setClosing.insert(strName);
    }
    // Outside the lock: the server's thread may be running a command that
    // comes back here (an effect creating or closing its sockets).
    bool bResult = pServer->Disable();
    if (!bResult)
        ZLOGE("Failed close unix socket %s", strName.c_str());
    ZelmRecursiveLock lock(m_mutex);
    m_setClosing.erase(strName);
    for (auto it = m_mapServedPaths.begin(); it != m_mapServedPaths.end(); ++it) {
        if (it->second == strName) {
            m_mapServedPaths.erase(it);
            break;
        }
    }
    // On the server's own thread (one of its commands closed it) the thread
    // cannot be joined here: it is kept until another thread can.
    if (pServer->IsServerThread())
        m_vEndedServers.push_back(std::move(pServer));
    return bResult;
}

void CNetworkManager::JoinEndedServers() {
    std::vector<std::shared_ptr<CZAServer>> ended;
    {
        ZelmRecursiveLock lock(m_mutex);
        for (auto it = m_vEndedServers.begin(); it != m_vEndedServers.end();) {
            if ((*it)->IsServerThread()) {
                ++it;
                continue;
            }
            ended.push_back(std::move(*it));
            it = m_vEndedServers.erase(it);
        }
    }
    // Outside the lock: a thread finishing its last command may want it.
    ended.clear();
}

size_t CNetworkManager::CloseUnixServersOf(const ICommandsExecute* pExecute) {
    std::vector<std::string> names;
    {
        ZelmRecursiveLock lock(m_mutex);
        for (const auto& entry : m_mapUnixServers)
            if (entry.second->GetExecute().get() == pExecute)
                names.push_back(entry.first);
    }
    size_t closed = 0;
    for (const std::string& name : names)
        if (CloseUnixServerSocket(name))
            ++closed;
    return closed;
}

size_t CNetworkManager::GetUnixServerCount() {
    ZelmRecursiveLock lock(m_mutex);
    return m_mapUnixServers.size();
}

bool CNetworkManager::SetTuningServersEnabled(bool bEnable) {
    // Both results are stored before they are combined, so a failure of the first server does not
    // keep the second from being switched.
    bool bZAM = bEnable ? EnableZAMServer() : DisableZAMServer();
    bool bZVM = bEnable ? EnableZVMServer() : DisableZVMServer();
    return bZAM && bZVM;
}

bool CNetworkManager::CreateEffectServer(const std::string& strName, bool bIsAbstractSocket,
                                         ZelmEffectInterface* pEffect) {
    if (pEffect == nullptr)
        return false;
    auto pExecute = std::make_shared<CEffectSocketExecute>(
        std::make_shared<CCommandEffectInterfaceExecute>(strName, &pEffect->GetAshmemRegions()));
    ZelmRecursiveLock lock(m_mutex);
    if (!CreateAndListenUnixServerSocket(strName, pExecute, bIsAbstractSocket))
        return false;
    m_mapEffectExecutes[pEffect].push_back(std::move(pExecute));
    return true;
}

bool CNetworkManager::CloseEffectServer(const std::string& strName) {
    std::shared_ptr<ICommandsExecute> pExecute;
    {
        ZelmRecursiveLock lock(m_mutex);
        auto it = m_mapUnixServers.find(strName);
        if (it != m_mapUnixServers.end())
            pExecute = it->second->GetExecute();
    }
    bool bResult = CloseUnixServerSocket(strName);
    if (pExecute) {
        ZelmRecursiveLock lock(m_mutex);
        for (auto it = m_mapEffectExecutes.begin(); it != m_mapEffectExecutes.end(); ++it) {
            auto& list = it->second;
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i] != pExecute)
                    continue;
                list.erase(list.begin() + static_cast<ptrdiff_t>(i));
                if (list.empty())
                    m_mapEffectExecutes.erase(it);
                return bResult;
            }
        }
    }
    return bResult;
}

size_t CNetworkManager::CloseEffectServersOf(ZelmEffectInterface* pEffect) {
    std::vector<std::shared_ptr<ICommandsExecute>> executes;
    {
        ZelmRecursiveLock lock(m_mutex);
        auto it = m_mapEffectExecutes.find(pEffect);
        if (it == m_mapEffectExecutes.end())
            return 0;
        executes.swap(it->second);
        m_mapEffectExecutes.erase(it);
    }
    size_t closed = 0;
    for (const auto& pExecute : executes)
        closed += CloseUnixServersOf(pExecute.get());
    return closed;
}

bool CNetworkManager::SendToClients(const std::string& strName, const uint8_t* pData, size_t nLen) {
    std::shared_ptr<CZAServer> pServer;
    {
        ZelmRecursiveLock lock(m_mutex);
        auto it = m_mapUnixServers.find(strName);
        if (it == m_mapUnixServers.end())
            return false;
        pServer = it->second;
    }
    if (nLen > UINT32_MAX)
        return false;
    pServer->GetServer()->SendToAllSockets(reinterpret_cast<const char*>(pData),
                                           static_cast<unsigned int>(nLen));
    return true;
}

}  // namespace OrvexFX
