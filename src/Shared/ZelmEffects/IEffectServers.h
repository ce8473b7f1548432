// The servers an effect's commands open, close and write to: the two TCP
// tuning servers and the effect's own Unix-domain servers, which sit above
// the effects. Implemented by the network manager; the front end hands it to
// the effects it creates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace OrvexFX {

class ZelmEffectInterface;

class IEffectServers {
  public:
    virtual ~IEffectServers() = default;
    // Both tuning servers on or off; true when both calls succeeded (the
    // second is made in any case).
    virtual bool SetTuningServersEnabled(bool bEnable) = 0;
    // A listening Unix-domain server of that name whose commands reach
    // pEffect; false when the name is taken or the server cannot listen.
    virtual bool CreateEffectServer(const std::string& strName, bool bIsAbstractSocket,
                                    ZelmEffectInterface* pEffect) = 0;
    // Closes and forgets the named server; false when there is none.
    virtual bool CloseEffectServer(const std::string& strName) = 0;
    // The bytes to every client of the named server; false when there is none.
    // Closes every server whose commands reach pEffect (the effect is going
    // away); returns how many.
    virtual size_t CloseEffectServersOf(ZelmEffectInterface* pEffect) = 0;
    virtual bool SendToClients(const std::string& strName, const uint8_t* pData, size_t nLen) = 0;
};

}  // namespace OrvexFX
