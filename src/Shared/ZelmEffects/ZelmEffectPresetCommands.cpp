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
#include "Cross/PresetSet/UserZpsWriter.h"
#include "Cross/PresetSet/ZpsReader.h"
#include "Log/OrvexLog.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZACommands/CZACommandMultipleString.h"
#include "Shared/ZelmEffects/EffectCommandIo.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

using namespace EffectCommandIo;

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Replaces the file at path with the bytes, never in place: a temporary file
// in the same folder is written, flushed and renamed over the target, so an
// interrupted save leaves the old file or the new one, never a torn one.
// Targets that exist and are not regular files (links, devices, FIFOs) are
// refused.
bool ReplaceFile(const std::string& path, const std::vector<char>& bytes) {
    if (path.empty()) {
        ZLOGE("system zps is empty string");
        return false;
    }
    const std::string target = zplatform::ResolveDevicePath(path);
    mode_t mode = 0644;
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            ZLOGE("%s is not a regular file", path.c_str());
            return false;
        }
        mode = st.st_mode & 07777;
    }
    std::string tmp = target + ".XXXXXX";
    int fd = mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        ZLOGE("open file (%s) failed! %d, %s", path.c_str(), err, strerror(err));
        return false;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int err = errno;
        ZLOGE("write file (%s) failed! %d, %s", path.c_str(), err, strerror(err));
        unlink(tmp.c_str());
    }
    return ok;
}

}  // namespace

int32_t ZelmEffectInterface::LoadPresetsFile(const std::string& zpsFileName,
                                             const std::string& userZpsFileName) {
    ZLOGD("%s: sZpsFileName = %s sUserZpsFileName = %s", "LoadPresetsFile", zpsFileName.c_str(),
          userZpsFileName.c_str());
    ZpsReader reader(zpsFileName, userZpsFileName, std::make_shared<PresetFactory>(),
                     std::make_shared<PresetSetFactory>(), std::make_shared<PresetHandleFactory>());
    if (m_pPresetSet) {
        // The set is shared: loading into it in place reaches every effect
        // of the handler.
        if (!reader.Read(m_pPresetSet))
            return -1;
    } else {
        std::shared_ptr<IPresetSet> set = reader.Read();
        if (!set)
            return -1;
        m_pPresetSet = set;
        if (m_pSoundModeHelper)
            m_pSoundModeHelper->SetPresetSet(m_pPresetSet);
    }
    m_sZpsFileName = zpsFileName;
    m_sUserZpsFileName = userZpsFileName;
    if (!m_pPresetSet->IsPresetsLoaded())
        return -1;
    if (m_pSoundModeHelper)
        m_pSoundModeHelper->UpdateSelfFromPreset();
    return 0;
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
    ZpsBufferReader reader(std::make_shared<PresetFactory>(), std::make_shared<PresetSetFactory>(),
                           std::make_shared<PresetHandleFactory>());
    // The flag says what the buffer holds: a user preset buffer is parsed as
    // one, so that it lands on top of the system presets instead of
    // replacing them.
    if (!reader.ParseBuffer(bytes, isUserPreset) || !reader.Read(m_pPresetSet)) {
        ZLOGE("ZelmEffectInterface::LoadPresetsFromBuffer Load Presets from buffer Failed");
        return -1;
    }
    if (m_pSoundModeHelper)
        m_pSoundModeHelper->UpdateSelfFromPreset();
    return 0;
}

// -- Preset files and buffers --

int32_t ZelmEffectInterface::EffectSlCmdLoadPresetFromFile(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    CZACommandMultipleString record;
    if (cmdSize < 6 || pCmdData == nullptr ||
        !record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize)) {
        ZLOGE("SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        WriteStatusReply(replySize, pReplyData, -1);
        return -1;
    }
    const std::vector<std::string>& paths = record.GetStrings();
    int32_t result = -1;
    if (paths.size() == 1 || paths.size() == 2) {
        // The reader takes regular files only: a FIFO would block this thread.
        result = LoadPresetsFile(paths[0], paths.size() == 2 ? paths[1] : std::string());
        m_nDevice = static_cast<uint32_t>(-1);
    }
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

int32_t ZelmEffectInterface::EffectSlCmdLoadPresetFromBuffer(uint32_t cmdSize, void* pCmdData,
                                                             uint32_t* replySize,
                                                             void* pReplyData) {
    ZLOG_ENTER();
    ByteCursor in(pCmdData, cmdSize);
    uint32_t chunkType = 0, crc = 0, size = 0, userFlag = 0;
    if (!ReadFields(in, chunkType, crc, size, userFlag) || !in.Has(size)) {
        ZLOGE("SL_CMD_ORVEXFX_LOAD_PRESET_FROM_CHUNK: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    const bool isUser = userFlag != 0;
    const uint8_t* data = in.Here();
    ZLOGD("EffectSlCmdLoadPresetFromChunk() m_nChunkSize %d ", size);

    int32_t result = 0;
    const size_t cap = static_cast<size_t>(ZpsReader::kMaxFileSize);
    if (!verifyChecksum(data, size, crc)) {
        ZLOGE("Checksum error !");
        result = -1;
    } else if (chunkType == kChunkWhole) {
        result = LoadPresetsFromBuffer(std::vector<uint8_t>(data, data + size), isUser);
    } else if (chunkType > kChunkWhole) {
        ZLOGE("not supported chunk type : %d", chunkType);
        result = -1;
    } else {
        if (chunkType == kChunkFirst)
            m_vZpsBuffer.clear();
        if (size > cap - std::min(cap, m_vZpsBuffer.size())) {
            // An assembly past the size of any preset file is dropped whole.
            ZLOGE("EffectSlCmdLoadPresetFromChunk() assembly exceeds %zu bytes, dropped", cap);
            std::vector<uint8_t>().swap(m_vZpsBuffer);
            result = -1;
        } else {
            m_vZpsBuffer.insert(m_vZpsBuffer.end(), data, data + size);
            ZLOGD("m_vZpsBuffer.size = %d", static_cast<int32_t>(m_vZpsBuffer.size()));
            if (chunkType == kChunkLast) {
                ZLOGD("EffectSlCmdLoadPresetFromChunk() load zps from buffer completed.");
                result = LoadPresetsFromBuffer(m_vZpsBuffer, isUser);
                std::vector<uint8_t>().swap(m_vZpsBuffer);
            }
        }
    }
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

namespace {

// The user side of the set, written to a file that it replaces whole.
int32_t SaveUserSection(const std::shared_ptr<IPresetSet>& set, const std::string& path,
                        const char* szNotLoaded) {
    if (!set || !set->IsPresetsLoaded()) {
        ZLOGE("%s", szNotLoaded);
        return -1;
    }
    std::vector<char> bytes;
    UserZpsBufferWriter writer(set, [&bytes](const std::vector<char>& out) { bytes = out; });
    if (!writer.Write() || !ReplaceFile(path, bytes)) {
        ZLOGE("ZelmEffectInterface::SavePresetsFile Failed");
        return -1;
    }
    return 0;
}

}  // namespace

int32_t ZelmEffectInterface::SavePresetsFile(const std::string& path) {
    ZLOG_ENTER();
    return SaveUserSection(m_pPresetSet, path,
                           "ZelmEffectInterface::SavePresetsFile failed m_pPresetSet && "
                           "m_pPresetSet->IsPresetsLoaded()");
}

int32_t ZelmEffectInterface::SaveUserPresetsFile(const std::string& path) {
    ZLOG_ENTER();
    return SaveUserSection(m_pPresetSet, path,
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
    if (!HasReply(replySize, pReplyData, uint64_t{kPieceHeaderSize} + maxPiece))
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
    if (!HasReply(replySize, pReplyData, uint64_t{kPieceHeaderSize} + maxPiece)) {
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
