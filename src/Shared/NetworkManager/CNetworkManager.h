// The process-wide owner of the two TCP tuning servers (audio effects on
// 9999, voice effects on 9998) and of the named Unix-domain servers of the
// effects. Settings come from section "TCPIP" of the configuration:
//   "BIND_ALL_INTERFACES"  "1" binds the TCP servers to every interface
//                          (logged at warning); otherwise loopback only
//   "TCP_ALLOWED_UIDS"     comma list of users that may use the TCP servers
//   "UNIX_ALLOWED_UIDS"    the same for the effects' Unix servers
//   "SOCKET_FOLDER"        the folder of file-system socket names (default:
//                          the recording folder)
//   "ZAM_PORT", "ZVM_PORT" the ports of the two TCP servers (9999, 9998;
//                          0: the system picks a free one)
//   "TCP_IDLE_SECONDS"     seconds a TCP client may go without completing a
//                          request before it is closed (30; 0: no limit)
// The TCP executors are installed by whoever builds them (the effects
// manager, at its construction); a command that reaches a TCP server without
// one is logged and dropped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Shared/NetworkManager/CTCPServer.h"
#include "Shared/NetworkManager/CUnixServer.h"
#include "Shared/NetworkManager/CZAServer.h"
#include "Shared/NetworkManager/ICommandsExecute.h"
#include "Shared/Utils/ZelmMutex.h"
#include "Shared/ZelmEffects/IEffectServers.h"

namespace OrvexFX {

class CIniFile;

struct CNetworkSettings {
    uint16_t nZAMPort = 9999;
    uint16_t nZVMPort = 9998;
    bool bBindAllInterfaces = false;
    unsigned nTcpIdleSeconds = 30;
    std::vector<uid_t> vTcpAllowedUids;
    std::vector<uid_t> vUnixAllowedUids;
    std::string strSocketFolder;  // a device path

    // Defaults from the platform, replaced by the keys that are set.
    static CNetworkSettings FromConfiguration(const CIniFile& conf);
    // "0, 1000,2000": false when an item is not a user id (the list is then
    // empty: nobody is let in).
    static bool ParseUidList(const std::string& text, std::vector<uid_t>& uids);
};

// It is the effects' IEffectServers: an effect's Unix servers carry an
// executor of the effect's own regions, closed with the effect.
class CNetworkManager : public IEffectServers {
  public:
    static constexpr size_t kMaxUnixServers = 8;

    // The process-wide instance, made on first use (from the configuration
    // as it is then) and destroyed with its slot.
    static CNetworkManager& Instance();
    // Makes the process-wide slot now, not the manager: a static made after
    // this call is destroyed before the network manager, whenever that comes.
    static void Reserve();
    // The process-wide instance if it was made, else null.
    static CNetworkManager* IfMade();
    // Runs on the process-wide instance when it is made (at once when it is
    // there already); an empty function ends that. Runs under the slot's
    // lock: it only installs things, never waits.
    static void SetOnMade(std::function<void(CNetworkManager&)> onMade);
    // The effects' servers through the process-wide instance, which a call
    // that opens a server or switches the tuning servers makes; one that
    // closes or writes leaves an instance never made alone (it has none).
    static IEffectServers& EffectServers();

    explicit CNetworkManager(CNetworkSettings settings);
    ~CNetworkManager() override;
    CNetworkManager(const CNetworkManager&) = delete;
    CNetworkManager& operator=(const CNetworkManager&) = delete;

    bool EnableZAMServer();
    bool DisableZAMServer();
    bool EnableZVMServer();
    bool DisableZVMServer();
    // Executors of the two TCP servers (the tuning executors, or test stubs).
    void SetZAMExecute(std::shared_ptr<ICommandsExecute> pExecute);
    void SetZVMExecute(std::shared_ptr<ICommandsExecute> pExecute);
    const std::shared_ptr<CTCPServer>& GetZAMSocketServer() const { return m_pZAMSocket; }
    const std::shared_ptr<CTCPServer>& GetZVMSocketServer() const { return m_pZVMSocket; }

    // A file-system name is a bare name (placed in the socket folder) or an
    // absolute path directly in that folder, without "." or ".." parts;
    // abstract names are taken as they are. At most kMaxUnixServers at once.
    // Each file-system server is known by the path it binds: a second name
    // for a path already served is refused.
    bool CreateAndListenUnixServerSocket(const std::string& strName,
                                         std::shared_ptr<ICommandsExecute> pExecute,
                                         bool bIsAbstractSocket);
    bool CloseUnixServerSocket(const std::string& strName);
    // Closes every Unix server whose commands go to pExecute (an effect that
    // is going away); returns how many.
    size_t CloseUnixServersOf(const ICommandsExecute* pExecute);
    size_t GetUnixServerCount();
    // IEffectServers.
    bool SetTuningServersEnabled(bool bEnable) override;
    bool CreateEffectServer(const std::string& strName, bool bIsAbstractSocket,
                            ZelmEffectInterface* pEffect) override;
    bool CloseEffectServer(const std::string& strName) override;
    size_t CloseEffectServersOf(ZelmEffectInterface* pEffect) override;
    bool SendToClients(const std::string& strName, const uint8_t* pData, size_t nLen) override;

    // The path a file-system name binds to, or "" when the name is refused.
    std::string ResolveSocketPath(const std::string& strName) const;

  private:
    class CExecuteSlot;

    // Joins (by destroying) the servers closed on their own thread, except
    // the caller's own. Called without the lock held.
    void JoinEndedServers();

    CNetworkSettings m_settings;
    std::shared_ptr<CExecuteSlot> m_pZAMExecute;
    std::shared_ptr<CExecuteSlot> m_pZVMExecute;
    std::shared_ptr<CTCPServer> m_pZAMSocket;
    std::shared_ptr<CTCPServer> m_pZVMSocket;
    std::shared_ptr<CZAServer> m_pZAMServer;
    std::shared_ptr<CZAServer> m_pZVMServer;

    ZelmRecursiveMutex m_mutex;
    std::map<std::string, std::shared_ptr<CZAServer>> m_mapUnixServers ZELM_GUARDED_BY(m_mutex);
    // The resolved path of each file-system server (also while it closes),
    // to the name it was opened under.
    std::map<std::string, std::string> m_mapServedPaths ZELM_GUARDED_BY(m_mutex);
    // Names whose server is being closed outside the lock: not reusable yet.
    std::set<std::string> m_setClosing ZELM_GUARDED_BY(m_mutex);
    // The executors of each effect's servers, one per server.
    std::map<ZelmEffectInterface*, std::vector<std::shared_ptr<ICommandsExecute>>>
        m_mapEffectExecutes ZELM_GUARDED_BY(m_mutex);
    // Servers closed by one of their own commands, whose thread is not joined yet.
    std::vector<std::shared_ptr<CZAServer>> m_vEndedServers ZELM_GUARDED_BY(m_mutex);
};

}  // namespace OrvexFX
