// Hands the commands of an effect's Unix socket to the effect's region
// executor: a descriptor message (16) with its bytes and descriptors (which
// it takes), a region close (17) as its u32 length and name bytes.
#pragma once

#include <memory>

#include "Shared/NetworkManager/ICommandsExecute.h"

namespace OrvexFX {

class CCommandEffectInterfaceExecute;

class CEffectSocketExecute : public ICommandsExecute {
  public:
    explicit CEffectSocketExecute(std::shared_ptr<CCommandEffectInterfaceExecute> pExecute);
    ~CEffectSocketExecute() override;
    void Execute(CDataSocket* pData) override;

  private:
    std::shared_ptr<CCommandEffectInterfaceExecute> m_pExecute;
};

}  // namespace OrvexFX
