// Carries out the tuning commands of one TCP server (or of the property
// road, which has no server): each set-type command on every live effect
// whose implementation is one of this executor's identifiers, each request
// on the latest used effect, replies in the form the request came in.
//
// Every command runs under the registry's lock (the manager's mutex, then
// the container lock), which serialises it with effect creation, release and
// the framework's commands. On a server thread the lock is only tried, over
// and over, until it is taken or the server is stopping: the thread that
// stops a server may hold the manager's mutex while it waits for this one.
//
// Failures are logged, never answered: a tuner learns of a failed read by the
// missing reply. Without a server (the property road) nothing is replied.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Shared/NetworkManager/CDataAPO.h"
#include "Shared/NetworkManager/ICommandsExecute.h"

namespace OrvexFX {

class CBaseServer;
class CTCPServer;
class IEffectRegistry;
struct ZelmContext;

class CCommandsExecute : public ICommandsExecute {
  public:
    static constexpr int32_t MODE_ALL = -3;
    static constexpr int32_t MODE_CURRENT = -1;
    static constexpr uint32_t kAllTags = 0xFFFFFFFFu;

    // pServer: the server replies go out on when a command does not name its
    // own (may be null: nothing is replied).
    CCommandsExecute(std::shared_ptr<CTCPServer> pServer, IEffectRegistry& rRegistry,
                     std::vector<effect_uuid_t> vValidUUIDs);
    ~CCommandsExecute() override;
    CCommandsExecute(const CCommandsExecute&) = delete;
    CCommandsExecute& operator=(const CCommandsExecute&) = delete;

    void Execute(CDataSocket* pData) override;

    bool IsContextValidUUID(ZelmContext* pContext) const;

    // Reply writers; false when nothing went out.
    bool SendCommand(CBaseServer* pServer, int nSocket, const char* pBuffer, uint32_t nLen,
                     ProtocolVersion nVersion) const;
    bool SendParameter(CBaseServer* pServer, int nSocket, uint32_t nId, double dValue,
                       ProtocolVersion nVersion) const;
    bool SendParametersArrayBinary(CBaseServer* pServer, int nSocket, const uint32_t* pIds,
                                   const double* pValues, uint32_t nCount,
                                   ProtocolVersion nVersion) const;
    bool SendParametersArrayText(CBaseServer* pServer, int nSocket, const uint32_t* pIds,
                                 const double* pValues, uint32_t nCount) const;

    // The reply bodies, without framing.
    static std::string ParameterReply(uint32_t nId, double dValue);
    static std::string ParametersArrayReply(const uint32_t* pIds, const double* pValues,
                                            uint32_t nCount);
    static std::string ParametersArrayText(const uint32_t* pIds, const double* pValues,
                                           uint32_t nCount);

  private:
    void Dispatch(CDataSocket& pair, CBaseServer* pServer);
    void ZAServerSetParameter(const CDataAPO& data);
    void ZAServerSetParameterArray(const CDataAPO& data);
    void ZAServerRequestParameter(const CDataAPO& data, CBaseServer* pServer, int nSocket);
    void ZAServerRequestParametersArray(const CDataAPO& data, CBaseServer* pServer, int nSocket);
    void ZAServerSetSoundMode(const CDataAPO& data);
    void ZAServerSetOutputMode(const CDataAPO& data);
    void ZAServerSetCustomOutputMode(const CDataAPO& data);
    void ZAServerEnableRecording(const CDataAPO& data);
    void ZAServerLoadPresetsFile(const CDataAPO& data);
    void ZAServerSetProfilingStatus(const CDataAPO& data);
    void ZAServerSetLogLevel(const CDataAPO& data);
    void ZAServerSetLogOutput(const CDataAPO& data);
    void ZAServerApoDump();
    void ZAServerSetTagEX(const CDataAPO& data);
    void ZAServerCalibratePivo();
    void ZAServerMetersEnable(bool bEnable);

    // Calls apply for every valid effect, in handle order.
    template <class Apply>
    void ForEachValid(Apply&& apply);

    std::shared_ptr<CTCPServer> m_pServer;
    IEffectRegistry& m_rContainer;
    std::vector<effect_uuid_t> m_vValidUUIDs;
};

}  // namespace OrvexFX
