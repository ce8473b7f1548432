/*
 * Flattens a command into one byte string and a descriptor list for the region executor. Commands
 * other than 16 and 17 are passed on with no bytes.
 */
#include "Shared/NetworkManager/CEffectSocketExecute.h"

#include <cstring>
#include <string>
#include <vector>

#include "Shared/NetworkManager/CDataSocket.h"
#include "Shared/ZelmEffects/CCommandEffectInterfaceExecute.h"

namespace OrvexFX {

CEffectSocketExecute::CEffectSocketExecute(std::shared_ptr<CCommandEffectInterfaceExecute> pExecute)
    : m_pExecute(std::move(pExecute)) {}

CEffectSocketExecute::~CEffectSocketExecute() = default;

void CEffectSocketExecute::Execute(CDataSocket* pData) {
    // Returning before TakeFDs leaves the descriptors with the record, which closes them when it
    // is destroyed.
    if (!pData || !pData->m_pData || !m_pExecute)
        return;
    CDataAPO& command = *pData->m_pData;
    std::string bytes;
    if (command.nCommand == CMD_SET_FDS) {
        bytes = command.strFDData;
    } else if (command.nCommand == CMD_CLOSE_ASHMEM) {
        // The length goes first as four bytes in host order, so a name of 5 bytes makes 9 bytes.
        uint32_t length = command.nAshmemNameLength;
        bytes.assign(reinterpret_cast<const char*>(&length), sizeof(length));
        bytes += command.strAshmemName;
    }
    // The executor keeps or closes every descriptor it is given.
    const std::vector<int32_t> fds = command.TakeFDs();
    m_pExecute->ExecuteCommand(command.nCommand, reinterpret_cast<const uint8_t*>(bytes.data()),
                               bytes.size(), std::vector<int>(fds.begin(), fds.end()));
}

}  // namespace OrvexFX
