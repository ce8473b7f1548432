/*
 * Passes each command from the server thread to the executor, if there is one, then releases its
 * record.
 */
#include "Shared/NetworkManager/CZAServer.h"

namespace OrvexFX {

CZAServer::CZAServer(std::shared_ptr<CBaseServer> pServer,
                     std::shared_ptr<ICommandsExecute> pExecute)
    : ZABaseServer(std::move(pServer)), m_pExecute(std::move(pExecute)) {}

CZAServer::~CZAServer() {
    // Stops the thread while HandleCommand and m_pExecute still exist; the base destructor would
    // be too late.
    Disable();
}

void CZAServer::HandleCommand(CDataSocket* pData) {
    if (m_pExecute)
        m_pExecute->Execute(pData);
    pData->m_pData.reset();
}

}  // namespace OrvexFX
