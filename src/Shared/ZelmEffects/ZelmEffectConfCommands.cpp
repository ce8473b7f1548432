// ZelmEffectInterface: the configuration text sent by command.
#define ZLOG_SOURCE_FILE ZELM_EFFECT_LOG_FILE

#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZACommands/CZACommandConfigChunk.h"
#include "Shared/ZelmEffects/EffectCommandIo.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

using namespace EffectCommandIo;

// Without a configuration object only the load is skipped; the log settings are still applied. The
// result is 0 either way.
int32_t ZelmEffectInterface::ReloadConfFile() {
    if (m_pConfFile != nullptr)
        ConfFileLocator::Instance().Load(*m_pConfFile);
    ApplyLogConf(false);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdSetConfigFromBuffer(uint32_t cmdSize, void* pCmdData,
                                                            uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (!ConfFileLocator::Instance().IsMemory()) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER: ERROR: config is loaded from file");
    }
    CZACommandConfigChunk record;
    if (!record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER: ERROR: pCmdData %p nCmdSize %d",
                    pCmdData, cmdSize);
    }
    const std::vector<uint8_t>& data = record.GetData();
    ZLOGD("EffectSlCmdSetConfigFromBuffer() m_nChunkSize %d ", static_cast<int32_t>(data.size()));
    int32_t result = 0;
    const uint32_t chunkType = record.GetChunkType();
    if (!verifyChecksum(data.data(), data.size(), record.GetCrc())) {
        ZLOGE("Checksum error !");
        result = -1;
    } else if (chunkType > kChunkWhole) {
        ZLOGE("not supported chunk type : %d", chunkType);
        result = -1;
    } else {
        if (chunkType == kChunkFirst || chunkType == kChunkWhole)
            ConfFileLocator::ClearMemoryText();
        if (!ConfFileLocator::AppendMemoryText(data.data(), data.size())) {
            // Text past the cap is dropped whole, rather than kept cut short.
            ZLOGE("EffectSlCmdSetConfigFromBuffer() text exceeds %zu bytes, dropped",
                  ConfFileLocator::kMaxMemoryTextSize);
            ConfFileLocator::ClearMemoryText();
            result = -1;
        } else if (chunkType == kChunkLast || chunkType == kChunkWhole) {
            result = ReloadConfFile();
        }
    }
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

int32_t ZelmEffectInterface::EffectSlCmdClearConfigFromBuffer(uint32_t, void*, uint32_t* replySize,
                                                              void* pReplyData) {
    ZLOG_ENTER();
    if (!ConfFileLocator::Instance().IsMemory()) {
        ZLOGE("SL_CMD_ORVEXFX_CLEAR_CONFIG_FROM_BUFFER: ERROR: config is loaded from file");
        WriteStatusReply(replySize, pReplyData, -1);
        return -1;
    }
    // The text goes first and the reload follows. Clearing alone would leave the values already
    // loaded into m_pConfFile in use.
    ConfFileLocator::ClearMemoryText();
    ReloadConfFile();
    WriteStatusReply(replySize, pReplyData, 0);
    return 0;
}

}  // namespace OrvexFX
