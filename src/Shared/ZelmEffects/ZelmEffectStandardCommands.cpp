// ZelmEffectInterface: the platform's standard commands.
#define ZLOG_SOURCE_FILE ZELM_EFFECT_LOG_FILE

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "Log/OrvexLog.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/EffectCommandIo.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

using namespace EffectCommandIo;

// Init, Enable and Disable change no state here: they log the call and report status 0 both in the
// reply and as the return value.
int32_t ZelmEffectInterface::EffectCmdInit(uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    WriteStatusReply(replySize, pReplyData, 0);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdEnable(uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    WriteStatusReply(replySize, pReplyData, 0);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdDisable(uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    WriteStatusReply(replySize, pReplyData, 0);
    return 0;
}

// Unlike the three commands above, reset writes no status word, so a caller finds its reply buffer
// and size unchanged.
int32_t ZelmEffectInterface::EffectCmdReset(uint32_t*, void*) {
    ZLOG_ENTER();
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdSetConfig(uint32_t cmdSize, void* pCmdData,
                                                uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize != sizeof(effect_config_t) || pCmdData == nullptr || pReplyData == nullptr ||
        replySize == nullptr || *replySize != sizeof(int32_t)) {
        ZELM_REFUSE("EFFECT_CMD_CONFIGURE: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
    }
    effect_config_t config;
    ByteCursor(pCmdData, cmdSize).Read(config);
    int32_t status = Config(&config);
    ByteWriter(pReplyData, *replySize).Write(status);
    *replySize = sizeof(int32_t);
    return status;
}

int32_t ZelmEffectInterface::EffectCmdSetDevice(uint32_t cmdSize, void* pCmdData, uint32_t*,
                                                void*) {
    ZLOG_ENTER();
    uint32_t device = 0;
    if (cmdSize != sizeof(uint32_t) || !ByteCursor(pCmdData, cmdSize).Read(device)) {
        ZELM_REFUSE("EFFECT_CMD_SET_DEVICE: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
    }
    m_cmd.nAFDevice = static_cast<int32_t>(device);
    if (m_pOrvexFX)
        m_pOrvexFX->SetDevice(device);
    int32_t om = GetOutputModeByDevice(device);
    if (!m_cmd.bIsDeviceFromAF) {
        ZLOGD(
            "\tOrvexFXEffect EFFECT_CMD_SET_DEVICE, BUT SUPPRESSED BY "
            "SL_CMD_ORVEXFX_SET_OUTDEVICE");
        return 0;
    }
    ZLOGD("EffectCmdSetDevice: from 0x%08x to %d", device, om);
    if (om == -1)
        return 0;
    if (SetActive(om, -1, false) == 0) {
        m_cmd.nDevice = static_cast<uint32_t>(m_cmd.nAFDevice);
    } else {
        ZLOGE("SetActive failed");
    }
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdSetAudioMode(uint32_t cmdSize, void* pCmdData, uint32_t*,
                                                   void*) {
    ZLOG_ENTER();
    int32_t audioMode = 0;
    if (cmdSize != sizeof(int32_t) || !ByteCursor(pCmdData, cmdSize).Read(audioMode)) {
        ZELM_REFUSE("EFFECT_CMD_SET_AUDIO_MODE: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
    }
    int32_t sm = GetSoundModeByAudioMode(audioMode);
    ZLOGD("EffectCmdSetAudio: from %d to %d", audioMode, sm);
    if (sm == -1)
        return 0;
    if (SetActive(-1, sm, false) != 0)
        ZLOGE("SetActive failed");
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdSetVolume(uint32_t, void*, uint32_t* replySize,
                                                void* pReplyData) {
    ZLOG_ENTER();
    // No dispatcher of the main effect reaches this; subclasses that take
    // volume answer with a status.
    WriteStatusReply(replySize, pReplyData, 0);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdGetParam(uint32_t cmdSize, void* pCmdData,
                                               uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize < 16 || pCmdData == nullptr || pReplyData == nullptr || replySize == nullptr ||
        *replySize < 16) {
        ZELM_REFUSE("EFFECT_CMD_GET_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
    }
    effect_param_t header;
    memcpy(&header, pCmdData, sizeof(header));
    const uint64_t voffset = (static_cast<uint64_t>(header.psize) + 3) / 4 * 4;
    // The parameter must lie inside the command, and the reply must hold the
    // header, the padded parameter and a double.
    if (sizeof(header) + static_cast<uint64_t>(header.psize) > cmdSize ||
        sizeof(header) + voffset + sizeof(double) > *replySize) {
        ZELM_REFUSE("EFFECT_CMD_GET_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
    }
    // The id is the parameter's first word (psize may be below 4: then it is
    // read as far as the command holds it).
    uint32_t id = 0;
    ByteCursor cursor(pCmdData, cmdSize);
    cursor.Seek(sizeof(header));
    cursor.Read(id);
    uint8_t* reply = static_cast<uint8_t*>(pReplyData);
    // Hosts may hand one buffer for both.
    memmove(reply, pCmdData, sizeof(header) + header.psize);
    int32_t status = -1;
    if (header.vsize != sizeof(double)) {
        ZLOGE("ZelmEffectInterface::EffectCmdGetParam failed, invalid size (%d)", header.vsize);
    } else {
        double value = 0.0;
        if (Preset_GetParameter(id, value, -1, -1, 0, false)) {
            ByteWriter(reply + sizeof(header) + voffset, sizeof(double)).Write(value);
            status = 0;
        }
    }
    memcpy(reply, &status, sizeof(status));
    const uint64_t size = sizeof(header) + voffset + header.vsize;
    *replySize = static_cast<uint32_t>(std::min<uint64_t>(size, *replySize));
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdGetConfig(uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (replySize == nullptr || pReplyData == nullptr || *replySize < sizeof(effect_config_t)) {
        ZLOGE("EFFECT_CMD_GET_CONFIG: ERROR: pReplyData %p replySize %u", pReplyData,
              replySize != nullptr ? *replySize : 0);
        return -EINVAL;
    }
    ByteWriter(pReplyData, *replySize).Write(m_cmd.config);
    *replySize = sizeof(effect_config_t);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdGetParamUnsupported(uint32_t cmdSize, void* pCmdData,
                                                          uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    effect_param_t header;
    if (pCmdData == nullptr || cmdSize < sizeof(header) || replySize == nullptr ||
        pReplyData == nullptr) {
        ZLOGE("EFFECT_CMD_GET_PARAM: ERROR: pCmdData %p nCmdSize %u", pCmdData, cmdSize);
        return -EINVAL;
    }
    memcpy(&header, pCmdData, sizeof(header));
    const uint64_t paramBytes = sizeof(header) + static_cast<uint64_t>(header.psize);
    // With psize 5 the command must hold 17 bytes and the reply 20; the three bytes between are
    // zeroed below, so that no old buffer contents go back to the host.
    const uint64_t replyBytes = sizeof(header) + (static_cast<uint64_t>(header.psize) + 3) / 4 * 4;
    if (paramBytes > cmdSize || replyBytes > *replySize) {
        ZLOGE("EFFECT_CMD_GET_PARAM: ERROR: pCmdData %p nCmdSize %u", pCmdData, cmdSize);
        return -EINVAL;
    }
    // This effect has no standard parameters: the host reads the status from
    // the header, so the answer is "invalid argument" with no value.
    uint8_t* reply = static_cast<uint8_t*>(pReplyData);
    // Hosts may hand one buffer for both.
    memmove(reply, pCmdData, static_cast<size_t>(paramBytes));
    memset(reply + paramBytes, 0, static_cast<size_t>(replyBytes - paramBytes));
    header.status = -EINVAL;
    header.vsize = 0;
    // Written last, because the memmove brought the command's own header along. The fields were
    // changed in the local copy, which keeps the psize that was sent.
    memcpy(reply, &header, sizeof(header));
    *replySize = static_cast<uint32_t>(replyBytes);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdStatusUnsupported(uint32_t cmdCode, uint32_t* replySize,
                                                        void* pReplyData, int32_t status) {
    ZLOGV("%s answered %d", GetCommandName(cmdCode).c_str(), status);
    // Hosts take the status from the reply word when there is room for it,
    // else from the return value.
    if (replySize == nullptr || pReplyData == nullptr || *replySize < sizeof(int32_t))
        return status;
    WriteStatusReply(replySize, pReplyData, status);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdSetParam(uint32_t cmdSize, void* pCmdData,
                                               uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    // A refusal is said in the status word as well, where the reply holds
    // one: hosts that read the word do not take it for a success.
    if (cmdSize < 24 || pCmdData == nullptr) {
        ZLOGE("EFFECT_CMD_SET_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        WriteStatusReply(replySize, pReplyData, -1);
        return -1;
    }
    effect_param_t header;
    memcpy(&header, pCmdData, sizeof(header));
    if (header.psize != sizeof(int32_t)) {
        ZLOGE("EFFECT_CMD_SET_PARAM: ERROR, psize is not sizeof(int32_t)");
        WriteStatusReply(replySize, pReplyData, -1);
        return -1;
    }
    // The value follows the 4-byte parameter at offset 16 (the header is 12).
    ByteCursor in(pCmdData, cmdSize);
    uint32_t id = 0;
    double value = 0.0;
    in.Seek(sizeof(header));
    ReadFields(in, id, value);
    WriteStatusReply(replySize, pReplyData, SetParameter(id, value, -1, -1, 0) ? 0 : -1);
    return 0;
}

}  // namespace OrvexFX
