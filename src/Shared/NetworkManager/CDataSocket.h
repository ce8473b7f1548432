// What a wait for a command returns: the client it came from and the parsed
// command (owned), plus the server it arrived on so that an executor can reply
// through it and see it stopping. The property road has no server.
#pragma once

#include <cstdint>
#include <memory>

#include "Shared/NetworkManager/CDataAPO.h"

namespace OrvexFX {

class CBaseServer;

struct CDataSocket {
    int32_t m_nSocket = 0;
    std::unique_ptr<CDataAPO> m_pData;
    CBaseServer* m_pServer = nullptr;  // not owned; valid while the command runs
};

}  // namespace OrvexFX
