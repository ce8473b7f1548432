// A Unix-domain stream server under a file-system path or an abstract name.
// Peers are checked by SO_PEERCRED. An existing socket file is removed
// before binding only when nobody listens on it (a connection attempt is
// refused): a live listener's file is never taken over. At close the file is
// removed when it is a socket this server bound. The file gets its mode by
// chmod after the bind (the process's file-mode mask is never touched).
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
    PeerCheck GetPeerUid(int nSocket, PeerInfo& peer) override;
    const char* Kind() const override { return "Unix"; }

  private:
    void UnlinkIfSocket() const;
    // A socket file at the path with no listener behind it (or no file).
    bool IsStaleSocketFile();

    std::string m_strSocketPath;
    struct sockaddr_un m_address {};
    bool m_bIsAbstractSocket;
    bool m_bOwnsFile = false;  // a socket file this server bound
};

}  // namespace OrvexFX
