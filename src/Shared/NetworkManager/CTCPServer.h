// The TCP tuning server. It binds the loopback address unless told to bind
// every interface; a loopback peer must be an allowed user, the owner of the
// one established socket with the connection's four-tuple as the kernel
// reports it (zplatform/TcpPeerLookup.h): any other answer refuses it.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "Shared/NetworkManager/CBaseServer.h"
#include "zplatform/TcpPeerLookup.h"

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
    // Who answers the peer lookups: the kernel (the default) or, for
    // comparison, only the table files.
    void SetPeerLookupSource(zplatform::TcpPeerLookup::Source source);

  protected:
    int CreateSocket() override;
    int Bind() override;
    const struct sockaddr* GetSocketAddr() override;
    socklen_t GetSocketAddrLen() override;
    PeerCheck GetPeerUid(int nSocket, PeerInfo& peer) override;
    const char* Kind() const override { return "TCP"; }

  private:
    uint16_t m_nPort;
    bool m_bBindAll = false;
    struct sockaddr_in m_address {};
    std::atomic<zplatform::TcpPeerLookup::Source> m_lookupSource{
        zplatform::TcpPeerLookup::Source::Kernel};
    // Used by the server's thread only, at accept.
    zplatform::TcpPeerLookup m_peerLookup;
};

}  // namespace OrvexFX
