// Message 3: session id, output (io) handle and a flag, as
// "session,io,true|false".
#pragma once

#include "Shared/IPC/CMsgBase.h"

namespace OrvexFX {

class CMsgSessionData : public CMsgBase {
  public:
    CMsgSessionData(int32_t sessionId, int32_t ioHandle, bool bFlag)
        : CMsgBase(kSessionData), m_nSessionId(sessionId), m_nIoHandle(ioHandle), m_bFlag(bFlag) {}
    std::string ToString() const override;

  private:
    int32_t m_nSessionId;
    int32_t m_nIoHandle;
    bool m_bFlag;
};

}  // namespace OrvexFX
