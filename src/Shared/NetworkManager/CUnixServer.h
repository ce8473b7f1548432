// A Unix-domain stream server under a file-system path or an abstract name.
// Peers are checked by SO_PEERCRED. A socket file is removed before binding
// and at close only when it is a socket, and gets its mode by chmod after
// the bind (the process's file-mode mask is never touched).
#pragma once

#include <sys/un.h>

#include <memory>
#include <string>

#include "Shared/NetworkManager/CBaseServer.h"

namespace OrvexFX {

class CUnixServer : public CBaseServer {
  public:
    static constexpr size_t kMaxPathLength = 107;
    static constexpr mode_t kSocketFileMode = 0777;

    CUnixServer(std::shared_ptr<ICommandsParser> pParser, std::string strSocketPath,
                bool bIsAbstractSocket);
    ~CUnixServer() override;

    void Close() override;
    void SetSocketPath(const std::string& strSocketPath, bool bIsAbstractSocket);
    const std::string& GetSocketPath() const { return m_strSocketPath; }

  protected:
    int CreateSocket() override;
    int Bind() override;
    const struct sockaddr* GetSocketAddr() override;
    socklen_t GetSocketAddrLen() override;
    PeerCheck GetPeerUid(int nSocket, uid_t& uid) override;
    const char* Kind() const override { return "Unix"; }

  private:
    void UnlinkIfSocket() const;

    std::string m_strSocketPath;
    struct sockaddr_un m_address {};
    bool m_bIsAbstractSocket;
    bool m_bOwnsFile = false;  // a socket file this server bound
};

}  // namespace OrvexFX
