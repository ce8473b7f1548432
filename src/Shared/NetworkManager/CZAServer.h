// A server thread whose commands go to an executor.
#pragma once

#include <memory>

#include "Shared/NetworkManager/ICommandsExecute.h"
#include "Shared/NetworkManager/ZABaseServer.h"

namespace OrvexFX {

class CZAServer : public ZABaseServer {
  public:
    CZAServer(std::shared_ptr<CBaseServer> pServer, std::shared_ptr<ICommandsExecute> pExecute);
    ~CZAServer() override;

    void HandleCommand(CDataSocket* pData) override;
    const std::shared_ptr<ICommandsExecute>& GetExecute() const { return m_pExecute; }

  private:
    std::shared_ptr<ICommandsExecute> m_pExecute;
};

}  // namespace OrvexFX
