// The TCP tuning server. It binds the loopback address unless told to bind
// every interface; a loopback peer must be an allowed user, found by the
// platform layer from the kernel's socket tables (refused when unknown).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>

#include "Shared/NetworkManager/CBaseServer.h"

namespace OrvexFX {

class CTCPServer : public CBaseServer {
  public:
    CTCPServer(std::shared_ptr<ICommandsParser> pParser, unsigned int nPort);
    ~CTCPServer() override;

    void SetListenPort(int nPort);
    // All interfaces instead of loopback (logged at warning when listening).
    void SetBindAllInterfaces(bool bAll);
    // The port actually bound (port 0 asks the system for a free one).
    uint16_t GetBoundPort();

  protected:
    int CreateSocket() override;
    int Bind() override;
    const struct sockaddr* GetSocketAddr() override;
    socklen_t GetSocketAddrLen() override;
    PeerCheck GetPeerUid(int nSocket, uid_t& uid) override;
    const char* Kind() const override { return "TCP"; }

  private:
    uint16_t m_nPort;
    bool m_bBindAll = false;
    struct sockaddr_in m_address {};
};

}  // namespace OrvexFX
