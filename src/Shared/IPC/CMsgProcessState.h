// Message 1: whether a session is processing; the text is the flag as a
// 32-bit big-endian integer.
#pragma once

#include "Shared/IPC/CMsgBase.h"

namespace OrvexFX {

class CMsgProcessState : public CMsgBase {
  public:
    explicit CMsgProcessState(bool bProcessing)
        : CMsgBase(kProcessState), m_bProcessing(bProcessing) {}
    std::string ToString() const override;

  private:
    bool m_bProcessing;
};

}  // namespace OrvexFX
