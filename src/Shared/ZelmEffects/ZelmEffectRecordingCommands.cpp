// ZelmEffectInterface: recording and the framework's track information.
#define ZLOG_SOURCE_FILE ZELM_EFFECT_LOG_FILE

#include <string.h>

#include "Log/OrvexLog.h"
#include "Shared/IPC/CIpcManager.h"
#include "Shared/IPC/CMsgSessionData.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZelmConfFile/BlackListStreamType.h"
#include "Shared/ZelmEffects/EffectCommandIo.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"

namespace OrvexFX {

using namespace EffectCommandIo;

// A recorder exists only when the descriptor lets the effect process, there is a configuration
// file, and its Recording_tool section holds a nonzero "enabled". In every other case m_pRecording
// stays as it was, and the methods below that use it test it for null first.
void ZelmEffectInterface::CreateRecordingIfEnabled() {
    if ((m_Descriptor.flags & EFFECT_FLAG_NO_PROCESS) != 0 || m_pConfFile == nullptr)
        return;
    int32_t enabled = 0;
    if (m_pConfFile->LoadIntVal("Recording_tool", "enabled", enabled) && enabled != 0) {
        m_pRecording = std::make_shared<ZelmEffectRecording>(GetPlatformLevel(), m_pConfFile,
                                                             m_nIoHandle, m_nSessionId);
        // The audio path gets a bare pointer while m_pRecording keeps the ownership, so the path
        // must be given another recorder or none before m_pRecording is reset or replaced.
        m_AudioPath.SetRecorder(m_pRecording.get());
    }
}

int32_t ZelmEffectInterface::NotifySessionData(bool bReason) {
    CMsgSessionData message(m_nSessionId, m_nIoHandle, bReason);
    if (!CIpcManager::Instance().Send(SerializeMessage(message))) {
        ZELM_REFUSE("NotifySessionData send data error");
    }
    return 0;
}

// The prefix is set before Enable, so that recording starts under the new name. Without a recorder
// the call does nothing, and the command that led here still answers 0.
void ZelmEffectInterface::SetRecordingEnabled(const std::string& prefix) {
    if (!m_pRecording)
        return;
    m_pRecording->SetRecordFilePrefix(prefix);
    m_pRecording->Enable();
}

void ZelmEffectInterface::SetRecordingDisabled() {
    if (m_pRecording)
        m_pRecording->Disable();
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxRecordingEnable(uint32_t cmdSize, void* pCmdData,
                                                               uint32_t*, void*) {
    // The prefix ends at its NUL or at the end of the command, whichever
    // comes first.
    std::string prefix;
    // A missing or zero-length payload is no error: the prefix stays empty and recording is
    // enabled all the same.
    if (pCmdData != nullptr && cmdSize != 0) {
        const char* text = static_cast<const char*>(pCmdData);
        // With cmdSize 5, the bytes a, b, NUL, c, d give "ab", while five bytes without a NUL give
        // all five.
        prefix.assign(text, strnlen(text, cmdSize));
    }
    SetRecordingEnabled(prefix);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxRecordingDisable(uint32_t, void*, uint32_t*, void*) {
    SetRecordingDisabled();
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxSetAfTracksInfo(uint32_t cmdSize, void* pCmdData,
                                                               uint32_t*, void*) {
    const uint32_t kHeader = 12;
    const uint32_t kRecord = 20;
    ByteCursor in(pCmdData, cmdSize);
    uint32_t version = 0, reasons = 0, count = 0;
    if (!ReadFields(in, version, reasons, count)) {
        ZELM_REFUSE(
            "\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO ERROR, pCmdData is NULL or "
            "cmdSize is wrong");
    }
    if (version != 1 ||
        static_cast<uint64_t>(kHeader) + static_cast<uint64_t>(kRecord) * count != cmdSize) {
        ZELM_REFUSE(
            "\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO ERROR, nTracksInfoCount %d "
            "cmdSize %d",
            count, cmdSize);
    }
    return SetAfTracksInfo(reasons, count, in.Here());
}

int32_t ZelmEffectInterface::SetAfTracksInfo(uint32_t reasons, uint32_t count,
                                             const uint8_t* pRecords) {
    const uint32_t kDiscontinuous = 2;
    const uint32_t kTracksChanged = 1;
    const uint32_t kTracksStopped = 4;
    const uint32_t kStreamTypeUserCase = 20;
    ZLOGD("ZelmEffectInterface::SetAfTracksInfo reason %d nSize %d", reasons, count);
    if ((reasons & kDiscontinuous) != 0) {
        ZLOGD(
            "ZelmEffectInterface::SetAfTracksInfo handling "
            "TRACKS_INFO_REASON_DISCONTINUOUS_BUFFER");
        if (m_pOrvexFX)
            m_pOrvexFX->Init(nullptr, nullptr, eAlgInit_ResetStates);
    }
    int32_t result = 0;
    if ((reasons & kTracksChanged) != 0) {
        ZLOGD("ZelmEffectInterface::SetAfTracksInfo handling TRACKS_INFO_REASON_TRACKS_CHANGED");
        std::vector<int32_t> streamTypes;
        streamTypes.reserve(count);
        // Records of 20 bytes; the stream type is the word at 12.
        ByteCursor records(pRecords, 20 * size_t{count});
        for (uint32_t i = 0; i < count; ++i) {
            int32_t type = 0;
            records.Skip(12);
            records.Read(type);
            records.Skip(4);
            streamTypes.push_back(type);
        }
        const bool hasTracks = count != 0;
        if (hasTracks != m_cmd.bHasAfTracks) {
            if ((reasons & kDiscontinuous) == 0 && !m_cmd.bHasAfTracks && m_pOrvexFX)
                m_pOrvexFX->Init(nullptr, nullptr, eAlgInit_ResetStates);
            m_cmd.bHasAfTracks = hasTracks;
        }
        const bool blackListed =
            m_pBlackListStreamType && m_pBlackListStreamType->IsBlackListed(streamTypes);
        result = SetForceBypassAlg("", kStreamTypeUserCase, blackListed) ? 0 : -1;
        if (hasTracks && m_pRecording)
            m_pRecording->SetIsPlaying(true);
    }
    if ((reasons & kTracksStopped) != 0 && m_pRecording)
        m_pRecording->SetIsPlaying(false);
    const uint32_t unknown = reasons & ~(kDiscontinuous | kTracksChanged | kTracksStopped);
    if (unknown != 0) {
        ZLOGD("ZelmEffectInterface::SetAfTracksInfo unknown reason %d", unknown);
        return -1;
    }
    return result;
}

}  // namespace OrvexFX
