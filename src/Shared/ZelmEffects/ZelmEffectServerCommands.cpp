// The effect's server and logging commands: the tuning servers, its
// Unix-domain servers and their shared-memory regions, log level and
// outputs, and the dump.
#include <string.h>

#include <cstdint>
#include <string>

#include "Log/OrvexLog.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/ZACommands/CZACommandCloseDestroyUnixServerSocket.h"
#include "Shared/ZACommands/CZACommandCreateListenUnixServerSocket.h"
#include "Shared/ZACommands/CZACommandStringBool.h"
#include "Shared/ZACommands/CZACommandStringUInt.h"
#include "Shared/ZelmEffects/EffectCommandIo.h"
#include "Shared/ZelmEffects/IEffectServers.h"
#include "Shared/ZelmEffects/ZelmAshmemMemory.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

namespace {

// These keep the caller's pointers, not copies, so the strings given to SetVersionInfo must live
// as long as Dump can be called. They belong to the file and not to an effect: a later call
// changes what every effect's Dump prints.
const char* s_szVersion = "";
const char* s_szBuildTime = "";
const char* s_szBuildDate = "";

}  // namespace

// Null arguments are replaced by a literal, because Dump hands all three pointers to a %s format.
void ZelmEffectInterface::SetVersionInfo(const char* szVersion, const char* szTime,
                                         const char* szDate) {
    s_szVersion = szVersion != nullptr ? szVersion : "";
    s_szBuildTime = szTime != nullptr ? szTime : "";
    s_szBuildDate = szDate != nullptr ? szDate : "";
}

int32_t ZelmEffectInterface::CreateListenUnixSocket(bool bIsAbstractSocket,
                                                    const std::string& name) {
    ZLOGD("ZelmEffectInterface::CreateListenUnixSocket %s abstract %d", name.c_str(),
          bIsAbstractSocket);
    if (m_pServers == nullptr) {
        ZELM_REFUSE("CreateListenUnixSocket %s: no servers", name.c_str());
    }
    return m_pServers->CreateEffectServer(name, bIsAbstractSocket, this) ? 0 : -1;
}

int32_t ZelmEffectInterface::CloseDestroyUnixSocket(const std::string& name) {
    ZLOGD("ZelmEffectInterface::CloseDestroyUnixSocket %s", name.c_str());
    if (m_pServers == nullptr)
        return -1;
    return m_pServers->CloseEffectServer(name) ? 0 : -1;
}

// This and the next three methods leave the work to m_AshmemRegions and return its answer
// unchanged. A region comes in here as a shared object and is addressed by its name from then on.
bool ZelmEffectInterface::SetAshmemMemory(const std::shared_ptr<ZelmAshmemMemory>& pMemory) {
    return m_AshmemRegions.SetAshmemMemory(pMemory);
}

bool ZelmEffectInterface::ReleaseAshmemMemory(const std::string& name) {
    return m_AshmemRegions.ReleaseAshmemMemory(name);
}

bool ZelmEffectInterface::ReadAshmemMemory(const std::string& name, void* pData, uint32_t nLength) {
    return m_AshmemRegions.ReadAshmemMemory(name, pData, nLength);
}

bool ZelmEffectInterface::WriteAshmemMemory(const std::string& name, const void* pData,
                                            uint32_t nLength) {
    return m_AshmemRegions.WriteAshmemMemory(name, pData, nLength);
}

int32_t ZelmEffectInterface::EffectSlCmdTcpIpEnable(uint32_t cmdSize, void* pCmdData, uint32_t*,
                                                    void*) {
    if (pCmdData == nullptr || cmdSize != sizeof(uint32_t)) {
        ZELM_REFUSE("CSetTcpIpEnableCommandType: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    uint32_t enable = 0;
    memcpy(&enable, pCmdData, sizeof(enable));
    if (m_pServers == nullptr) {
        ZELM_REFUSE("CSetTcpIpEnableCommandType: no tuning servers");
    }
    // Both servers are switched whatever the first one answered.
    return m_pServers->SetTuningServersEnabled(enable != 0) ? 0 : -1;
}

int32_t ZelmEffectInterface::EffectSlCmdCreateListenUnixSocket(uint32_t cmdSize, void* pCmdData,
                                                               uint32_t*, void*) {
    CZACommandCreateListenUnixServerSocket record;
    if (pCmdData == nullptr || !record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize)) {
        ZELM_REFUSE("EffectSlCmdCreateListenUnixSocket: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    return CreateListenUnixSocket(record.GetFlag(), record.GetName());
}

int32_t ZelmEffectInterface::EffectSlCmdCloseDestroyUnixSocket(uint32_t cmdSize, void* pCmdData,
                                                               uint32_t*, void*) {
    CZACommandCloseDestroyUnixServerSocket record;
    if (pCmdData == nullptr || !record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize)) {
        ZELM_REFUSE("EffectSlCmdCloseDestroyUnixSocket: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    return CloseDestroyUnixSocket(record.GetName());
}

int32_t ZelmEffectInterface::EffectSlCmdSetLogLevel(uint32_t cmdSize, void* pCmdData,
                                                    uint32_t* replySize, void* pReplyData) {
    if (pCmdData == nullptr || cmdSize == 0) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SET_LOGLEVEL: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    CZACommandStringUInt record;
    int32_t status = record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize) &&
                             SetLogLevel(record.GetString(), record.GetUInt(), false)
                         ? 0
                         : -1;
    WriteStatusReply(replySize, pReplyData, status);
    return status;
}

int32_t ZelmEffectInterface::EffectSlCmdSetLogOutput(uint32_t cmdSize, void* pCmdData,
                                                     uint32_t* replySize, void* pReplyData) {
    if (pCmdData == nullptr || cmdSize == 0) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SET_LOG_OUTPUT: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    CZACommandStringBool record;
    int32_t status = record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize) &&
                             SetLogOutput(record.GetString(), record.GetBool(), false)
                         ? 0
                         : -1;
    WriteStatusReply(replySize, pReplyData, status);
    return status;
}

// Dump is virtual, so this runs the version of the effect's own class; ZelmStreamTypeEffect, for
// one, logs a single line.
int32_t ZelmEffectInterface::EffectSlCmdApoDump(uint32_t, void*, uint32_t*, void*) {
    return Dump();
}

int32_t ZelmEffectInterface::Dump() {
    ZLOGD("ZelmEffectInterface::Dump() %p", static_cast<void*>(this));
    ZLOGD("io %d", m_nIoHandle);
    int32_t om = 0;
    int32_t sm = 0;
    int32_t userSm = 0;
    if (GetActive(om, sm, userSm)) {
        uint32_t tag = m_pSoundModeHelper ? m_pSoundModeHelper->GetTag(om, sm) : 0;
        ZLOGI("Output Mode: %d Sound Mode: %d User Sound Mode: %d Tag: 0x%08x", om, sm, userSm,
              tag);
    }
    ZLOGI("ZelmAudioVersion: %s %s %s", s_szVersion, s_szBuildTime, s_szBuildDate);
    for (const auto& entry : m_cmd.mapForceBypass)
        ZLOGI("%s Bypassed: %x", entry.first.empty() ? "Global" : entry.first.c_str(),
              entry.second);
    ZLOGI("Preset path: %s", m_cmd.sZpsFileName.c_str());
    if (!m_cmd.sUserZpsFileName.empty())
        ZLOGI("User Preset path: %s", m_cmd.sUserZpsFileName.c_str());
    ZLOGI("Processing: %s", IsProcessActive() ? "True" : "False");
    ZLOGI("%s", std::string(53, '<').c_str());
    return 0;
}

}  // namespace OrvexFX
