// ZelmEffectInterface: preset files, uploads and downloads (loads and saves
// of the preset set, transfers in pieces, the link-law reads).
#define ZLOG_SOURCE_FILE ZELM_EFFECT_LOG_FILE

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Cross/MessageData/ParameterArrayMessageData.h"
#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/PresetLoad.h"
#include "Cross/PresetSet/PresetSavePath.h"
#include "Cross/PresetSet/PresetSet.h"
#include "Cross/PresetSet/UserZpsWriter.h"
#include "Cross/PresetSet/ZpsReader.h"
#include "Log/OrvexLog.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/Utils/LoadedFiles.h"
#include "Shared/ZACommands/CZACommandMultipleString.h"
#include "Shared/ZelmEffects/EffectCommandIo.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

using namespace EffectCommandIo;

int32_t ZelmEffectInterface::LoadPresetsFile(const std::string& zpsFileName,
                                             const std::string& userZpsFileName) {
    ZLOGD("%s: sZpsFileName = %s sUserZpsFileName = %s", "LoadPresetsFile", zpsFileName.c_str(),
          userZpsFileName.c_str());
    std::unique_ptr<PresetLoad> load = PresetLoad::FromFiles(zpsFileName, userZpsFileName);
    return RunPresetLoad(*load);
}

int32_t ZelmEffectInterface::LoadPresetsFile(const char* szZpsFileName,
                                             const char* szUserZpsFileName) {
    return LoadPresetsFile(std::string(szZpsFileName != nullptr ? szZpsFileName : ""),
                           std::string(szUserZpsFileName != nullptr ? szUserZpsFileName : ""));
}

int32_t ZelmEffectInterface::LoadPresetsFromBuffer(const std::vector<uint8_t>& bytes,
                                                   bool isUserPreset) {
    if (!m_pPresetSet || bytes.empty()) {
        ZLOGE("Error: m_pPresetSet is NULL or buffer is empty");
        return -1;
    }
    PresetBytes held;
    if (!held.Append(bytes.data(), bytes.size())) {
        ZLOGE(
            "preset buffer of %zu bytes refused: over the %zu bytes a load or the process may hold",
            bytes.size(), PresetBytes::kMaxLoadBytes);
        return -1;
    }
    std::unique_ptr<PresetLoad> load = PresetLoad::FromBuffer(std::move(held), isUserPreset);
    return RunPresetLoad(*load);
}

bool ZelmEffectInterface::PreparePresetLoad(PresetLoad& load) {
    // An effect without a set (none given by a handler) loads into a new one,
    // which it takes only once the load succeeded.
    std::shared_ptr<IPresetSet> set = m_pPresetSet;
    if (!set)
        set = std::make_shared<PresetSet>(PresetMap{}, PresetMap{},
                                          std::make_shared<PresetHandleFactory>(),
                                          std::make_shared<PresetFactory>());
    return load.Prepare(set);
}

int32_t ZelmEffectInterface::FinishPresetLoad(PresetLoad& load, bool built) {
    // The set's listeners (the sound-mode helper of every effect sharing it)
    // apply the load, each once.
    if (!built || !load.Apply()) {
        if (load.IsFileLoad()) {
            ZLOGE("ZelmEffectInterface::LoadPresetsFile %s failed; the presets stay as they were",
                  load.GetSystemFile().c_str());
        } else {
            ZLOGE("ZelmEffectInterface::LoadPresetsFromBuffer Load Presets from buffer Failed");
        }
        return -1;
    }
    if (load.GetSet() != m_pPresetSet)
        SetPresetSet(load.GetSet());
    if (load.IsFileLoad()) {
        m_sZpsFileName = load.GetSystemFile();
        m_sUserZpsFileName = load.GetUserFile();
    }
    return 0;
}

int32_t ZelmEffectInterface::RunPresetLoad(PresetLoad& load) {
    if (!PreparePresetLoad(load))
        return -1;
    const bool built = load.Build();
    return FinishPresetLoad(load, built);
}

// -- Preset files and buffers --

int32_t ZelmEffectInterface::EffectSlCmdLoadPresetFromFile(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    return RunPresetLoadCommand(SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE, cmdSize, pCmdData, replySize,
                                pReplyData);
}

int32_t ZelmEffectInterface::EffectSlCmdLoadPresetFromBuffer(uint32_t cmdSize, void* pCmdData,
                                                             uint32_t* replySize,
                                                             void* pReplyData) {
    ZLOG_ENTER();
    return RunPresetLoadCommand(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, cmdSize, pCmdData,
                                replySize, pReplyData);
}

int32_t ZelmEffectInterface::RunPresetLoadCommand(uint32_t cmdCode, uint32_t cmdSize,
                                                  void* pCmdData, uint32_t* replySize,
                                                  void* pReplyData) {
    int32_t result = -1;
    std::unique_ptr<PresetLoad> load =
        BeginPresetLoadCommand(cmdCode, cmdSize, pCmdData, replySize, pReplyData, result);
    if (!load)
        return result;
    const bool built = load->Build();
    return EndPresetLoadCommand(cmdCode, *load, built, replySize, pReplyData);
}

std::unique_ptr<PresetLoad> ZelmEffectInterface::BeginPresetLoadCommand(
    uint32_t cmdCode, uint32_t cmdSize, void* pCmdData, uint32_t* replySize, void* pReplyData,
    int32_t& result) {
    std::unique_ptr<PresetLoad> load =
        cmdCode == SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE
            ? DecodePresetFileLoad(cmdSize, pCmdData, replySize, pReplyData, result)
            : DecodePresetBufferLoad(cmdSize, pCmdData, replySize, pReplyData, result);
    if (load && !PreparePresetLoad(*load)) {
        load.reset();
        result = -1;
        WriteStatusReply(replySize, pReplyData, result);
    }
    return load;
}

int32_t ZelmEffectInterface::EndPresetLoadCommand(uint32_t cmdCode, PresetLoad& load, bool built,
                                                  uint32_t* replySize, void* pReplyData) {
    const int32_t result = FinishPresetLoad(load, built);
    if (cmdCode == SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE)
        m_nDevice = static_cast<uint32_t>(-1);
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

std::unique_ptr<PresetLoad> ZelmEffectInterface::DecodePresetFileLoad(
    uint32_t cmdSize, void* pCmdData, uint32_t* replySize, void* pReplyData, int32_t& result) {
    CZACommandMultipleString record;
    result = -1;
    if (cmdSize < 6 || pCmdData == nullptr ||
        !record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize)) {
        ZLOGE("SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        WriteStatusReply(replySize, pReplyData, result);
        return nullptr;
    }
    const std::vector<std::string>& paths = record.GetStrings();
    if (paths.size() != 1 && paths.size() != 2) {
        WriteStatusReply(replySize, pReplyData, result);
        return nullptr;
    }
    // The reader takes regular files only: a FIFO would block this thread.
    return PresetLoad::FromFiles(paths[0], paths.size() == 2 ? paths[1] : std::string());
}

std::unique_ptr<PresetLoad> ZelmEffectInterface::DecodePresetBufferLoad(
    uint32_t cmdSize, void* pCmdData, uint32_t* replySize, void* pReplyData, int32_t& result) {
    result = -1;
    ByteCursor in(pCmdData, cmdSize);
    uint32_t chunkType = 0, crc = 0, size = 0, userFlag = 0;
    if (!ReadFields(in, chunkType, crc, size, userFlag) || !in.Has(size)) {
        ZLOGE("SL_CMD_ORVEXFX_LOAD_PRESET_FROM_CHUNK: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return nullptr;
    }
    const bool isUser = userFlag != 0;
    const uint8_t* data = in.Here();
    ZLOGD("EffectSlCmdLoadPresetFromChunk() m_nChunkSize %d ", size);

    std::unique_ptr<PresetLoad> load;
    result = 0;
    if (!verifyChecksum(data, size, crc)) {
        ZLOGE("Checksum error !");
        result = -1;
    } else if (chunkType > kChunkWhole) {
        ZLOGE("not supported chunk type : %d", chunkType);
        result = -1;
    } else if (chunkType == kChunkWhole) {
        PresetBytes whole;
        if (!m_pPresetSet || size == 0) {
            ZLOGE("Error: m_pPresetSet is NULL or buffer is empty");
            result = -1;
        } else if (!whole.Append(data, size)) {
            ZLOGE(
                "EffectSlCmdLoadPresetFromChunk() %u bytes refused: over %zu bytes for a load, "
                "or for the uploads of the process together",
                size, PresetBytes::kProcessCap);
            result = -1;
        } else {
            load = PresetLoad::FromBuffer(std::move(whole), isUser);
        }
    } else {
        if (chunkType == kChunkFirst)
            m_ZpsAssembly.Clear();
        if (!m_ZpsAssembly.Append(data, size)) {
            // An assembly past the cap (its own, or the process's) is dropped whole.
            ZLOGE(
                "EffectSlCmdLoadPresetFromChunk() assembly exceeds %zu bytes for a load, or for "
                "the uploads of the process together; dropped",
                PresetBytes::kProcessCap);
            m_ZpsAssembly.Clear();
            result = -1;
        } else {
            ZLOGD("m_vZpsBuffer.size = %d", static_cast<int32_t>(m_ZpsAssembly.Size()));
            if (chunkType == kChunkLast) {
                ZLOGD("EffectSlCmdLoadPresetFromChunk() load zps from buffer completed.");
                if (!m_pPresetSet || m_ZpsAssembly.Empty()) {
                    ZLOGE("Error: m_pPresetSet is NULL or buffer is empty");
                    m_ZpsAssembly.Clear();
                    result = -1;
                } else {
                    load = PresetLoad::FromBuffer(std::move(m_ZpsAssembly), isUser);
                }
            }
        }
    }
    if (!load)
        WriteStatusReply(replySize, pReplyData, result);
    return load;
}

int32_t ZelmEffectInterface::SaveUserSection(const std::string& path, const char* szNotLoaded) {
    if (!m_pPresetSet || !m_pPresetSet->IsPresetsLoaded()) {
        ZLOGE("%s", szNotLoaded);
        return -1;
    }
    // Only inside the audio server's data folder (and configured ones), and
    // never over a file that is not a preset file (refusals log one line).
    PresetSavePath target(PresetSavePath::AllowedFolders(
        ZelmEffectRecording::GetRecordingDirectory(GetPlatformLevel()), m_pConfFile));
    if (!target.Open(path))
        return -1;
    UserZpsWriter writer(m_pPresetSet, target.FolderFd(), target.LeafName(), path);
    if (!writer.Write()) {
        ZLOGE("ZelmEffectInterface::SavePresetsFile Failed");
        return -1;
    }
    // The file written (a new one: saves replace atomically) is a user
    // preset file from now on: no log goes into it.
    struct stat st;
    if (fstatat(target.FolderFd(), target.LeafName().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        LoadedFiles::Note({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
                          LoadedFiles::kUserPresets);
    return 0;
}

int32_t ZelmEffectInterface::SavePresetsFile(const std::string& path) {
    ZLOG_ENTER();
    return SaveUserSection(path,
                           "ZelmEffectInterface::SavePresetsFile failed m_pPresetSet && "
                           "m_pPresetSet->IsPresetsLoaded()");
}

int32_t ZelmEffectInterface::SaveUserPresetsFile(const std::string& path) {
    ZLOG_ENTER();
    return SaveUserSection(path,
                           "ZelmEffectInterface::SaveUserPresetsFile failed m_pPresetSet && "
                           "m_pPresetSet->IsPresetsLoaded()");
}

namespace {

// A NUL-terminated path that ends inside the command; false when the
// terminator is missing.
bool PathFromCommand(const void* pCmdData, uint32_t cmdSize, std::string& path) {
    if (pCmdData == nullptr)
        return false;
    const char* text = static_cast<const char*>(pCmdData);
    const void* end = memchr(text, '\0', cmdSize);
    if (end == nullptr)
        return false;
    path.assign(text, static_cast<const char*>(end));
    return true;
}

}  // namespace

int32_t ZelmEffectInterface::EffectSlCmdSavePresetToFile(uint32_t cmdSize, void* pCmdData,
                                                         uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    std::string path;
    if (cmdSize < 6 || !PathFromCommand(pCmdData, cmdSize, path)) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    const int32_t result = SavePresetsFile(path);
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

int32_t ZelmEffectInterface::EffectSlCmdSaveUserPresetToFile(uint32_t cmdSize, void* pCmdData,
                                                             uint32_t* replySize,
                                                             void* pReplyData) {
    ZLOG_ENTER();
    std::string path;
    if (cmdSize < 6 || !PathFromCommand(pCmdData, cmdSize, path)) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_USER_PRESETS_TO_FILE: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    const int32_t result = SaveUserPresetsFile(path);
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

// -- Transfers in pieces --

int32_t ZelmEffectInterface::GetChunkPiece(const std::vector<uint8_t>& item, uint32_t requestType,
                                           uint32_t offset, uint32_t maxPiece, uint32_t* replySize,
                                           void* pReplyData, bool& inProgress) {
    // Pieces of 0 bytes would never reach the end of the item.
    if (maxPiece == 0 || !HasReply(replySize, pReplyData, uint64_t{kPieceHeaderSize} + maxPiece))
        return -1;
    size_t start = 0;
    size_t n = 0;
    uint32_t chunkType = kChunkWhole;
    if (requestType == kRequestStart) {
        if (item.size() >= maxPiece) {
            n = maxPiece;
            chunkType = kChunkFirst;
            inProgress = true;
        } else {
            n = item.size();
            chunkType = kChunkWhole;
            inProgress = false;
        }
    } else if (requestType == kRequestContinue && inProgress) {
        // The reader keeps the offset; one past the item is a reader's fault.
        if (offset > item.size())
            return -1;
        start = offset;
        const size_t remaining = item.size() - start;
        if (remaining <= maxPiece) {
            n = remaining;
            chunkType = kChunkLast;
            inProgress = false;
        } else {
            n = maxPiece;
            chunkType = kChunkMiddle;
        }
    } else {
        ZLOGE("SL_CMD_ORVEXFX_GET_LL_CHUNK: ERROR ChunkType is wrong");
        return 22;
    }
    ByteWriter out(pReplyData, *replySize);
    out.Write(Crc32(item.data() + start, n));
    out.Write(chunkType);
    out.Write(static_cast<uint32_t>(n));
    out.WriteBytes(item.data() + start, n);
    *replySize = static_cast<uint32_t>(kPieceHeaderSize + n);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdSaveUserPresetToBuffer(uint32_t cmdSize, void* pCmdData,
                                                               uint32_t* replySize,
                                                               void* pReplyData) {
    ZLOG_ENTER();
    ByteCursor in(pCmdData, cmdSize);
    uint32_t request = 0, maxPiece = 0, offset = 0;
    if (!ReadFields(in, request, maxPiece, offset)) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    ZLOGD("EffectSlCmdSaveUserPresetToBuffer() nChunkType = %d  ChunkSize = %d", request, maxPiece);
    if (maxPiece == 0 || !HasReply(replySize, pReplyData, uint64_t{kPieceHeaderSize} + maxPiece)) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    if (request == kRequestStart) {
        if (!m_pPresetSet) {
            ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR m_pPresets == NULL");
            return -1;
        }
        std::vector<uint8_t> data;
        UserZpsBufferWriter writer(m_pPresetSet, [&data](const std::vector<char>& out) {
            data.assign(out.begin(), out.end());
        });
        if (!writer.Write())
            return -1;
        m_vUserPresetData = std::move(data);
        ZLOGD("EffectSlCmdSaveUserPresetToBuffer() m_vUserPresetData.size() = %d",
              static_cast<int32_t>(m_vUserPresetData.size()));
    } else if (request != kRequestContinue || !m_bUserPresetTransfer) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR ChunkType is wrong");
        return -1;
    }
    if (GetChunkPiece(m_vUserPresetData, request, offset, maxPiece, replySize, pReplyData,
                      m_bUserPresetTransfer) != 0) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    // The last piece is out: the copy is no longer needed.
    if (!m_bUserPresetTransfer)
        std::vector<uint8_t>().swap(m_vUserPresetData);
    return 0;
}

namespace {

// One piece of a link-law item for the request {request type, largest
// piece M, offset} the cursor is at (the caller checked it holds 12 bytes):
// the piece's result, or -22 (the link-law reads' refusal) when the reply or
// the offset does not fit.
int32_t ServeLinkLawPiece(ZelmEffectInterface& effect, const char* szName,
                          const std::vector<uint8_t>& item, ByteCursor request, uint32_t* replySize,
                          void* pReplyData, bool& inProgress) {
    uint32_t requestType = 0, maxPiece = 0, offset = 0;
    ReadFields(request, requestType, maxPiece, offset);
    int32_t result = effect.GetChunkPiece(item, requestType, offset, maxPiece, replySize,
                                          pReplyData, inProgress);
    if (result < 0) {
        ZLOGE("%s: parameters have some error", szName);
        return -22;
    }
    return result;
}

}  // namespace

int32_t ZelmEffectInterface::EffectSlCmdGetChunkData(uint32_t cmdSize, void* pCmdData,
                                                     uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    const char* kName = "EffectSlCmdGetChunkData";
    if (cmdSize < 16 || pCmdData == nullptr || !HasReply(replySize, pReplyData, kPieceHeaderSize)) {
        ZLOGE("%s: parameters have some error", kName);
        return -22;
    }
    ByteCursor in(pCmdData, cmdSize);
    uint32_t chunkId = 0;
    in.Read(chunkId);
    std::vector<uint8_t> item;
    if (!m_pSoundModeHelper || !m_pSoundModeHelper->GetChunk(chunkId, item)) {
        ZLOGE("%s: GetChunk fail", kName);
        return -22;
    }
    return ServeLinkLawPiece(*this, kName, item, in, replySize, pReplyData, m_bChunkTransfer);
}

int32_t ZelmEffectInterface::EffectSlCmdGetLLParameterArray(uint32_t cmdSize, void* pCmdData,
                                                            uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    const char* kName = "EffectSlCmdGetLLParameterArray";
    if (cmdSize < 12 || pCmdData == nullptr || !HasReply(replySize, pReplyData, kPieceHeaderSize)) {
        ZLOGE("%s: parameters have some error", kName);
        return -22;
    }
    ZLOGD("[%d][%d]%s: processing on this I/O ", m_nIoHandle, m_nSessionId, kName);
    // Without link laws (or presets) the item is a message of no parameters.
    std::vector<uint32_t> ids;
    std::vector<double> values;
    if (m_pSoundModeHelper)
        m_pSoundModeHelper->GetLinkLawForMasterAndTarget(ids, values);
    const std::vector<uint8_t> item = GetParameterArrayMessageData(ids, values).Serialize();
    return ServeLinkLawPiece(*this, kName, item, ByteCursor(pCmdData, cmdSize), replySize,
                             pReplyData, m_bChunkTransfer);
}

int32_t ZelmEffectInterface::EffectSlCmdRequestLLSourceParameterArray(uint32_t cmdSize,
                                                                      void* pCmdData,
                                                                      uint32_t* replySize,
                                                                      void* pReplyData) {
    ZLOG_ENTER();
    const char* kName = "EffectSlCmdRequestLLSourceParameterArray";
    if (cmdSize < 12 || pCmdData == nullptr || !HasReply(replySize, pReplyData, kPieceHeaderSize)) {
        ZLOGE("%s: parameters have some error", kName);
        return -22;
    }
    std::map<uint32_t, double> sources;
    if (m_pSoundModeHelper)
        sources = m_pSoundModeHelper->GetLinkLawSourceParameterArray();
    const std::vector<uint8_t> item = LinkLawSourceParameterArrayMessageData(sources).Serialize();
    return ServeLinkLawPiece(*this, kName, item, ByteCursor(pCmdData, cmdSize), replySize,
                             pReplyData, m_bChunkTransfer);
}

}  // namespace OrvexFX
