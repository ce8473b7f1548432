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
#include "Shared/ZelmEffects/PresetLoadWork.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

using namespace EffectCommandIo;

// Loads a system preset file and a user preset file in one blocking call and returns 0, or -1 on
// failure. Nothing in m_cmd changes here: the two names become the effect's current ones in
// FinishPresetLoad, once the load has been applied.
int32_t ZelmEffectInterface::LoadPresetsFile(const std::string& zpsFileName,
                                             const std::string& userZpsFileName) {
    ZLOGD("%s: sZpsFileName = %s sUserZpsFileName = %s", "LoadPresetsFile", zpsFileName.c_str(),
          userZpsFileName.c_str());
    std::unique_ptr<PresetLoad> load = PresetLoad::FromFiles(zpsFileName, userZpsFileName);
    return RunPresetLoad(*load);
}

// A null pointer is turned into an empty name first, because building a std::string from null is
// undefined behaviour.
int32_t ZelmEffectInterface::LoadPresetsFile(const char* szZpsFileName,
                                             const char* szUserZpsFileName) {
    return LoadPresetsFile(std::string(szZpsFileName != nullptr ? szZpsFileName : ""),
                           std::string(szUserZpsFileName != nullptr ? szUserZpsFileName : ""));
}

// Unlike the file load, which can start from an effect without a set, a buffer load is refused
// when m_cmd.pPresetSet is empty. PreparePresetLoad therefore has no need to create a set on this
// path.
int32_t ZelmEffectInterface::LoadPresetsFromBuffer(const std::vector<uint8_t>& bytes,
                                                   bool isUserPreset) {
    if (!m_cmd.pPresetSet || bytes.empty()) {
        ZELM_REFUSE("Error: m_pPresetSet is NULL or buffer is empty");
    }
    // The bytes go into a PresetBytes before any load exists. Append can refuse them for size, and
    // then the call ends with the current presets untouched.
    PresetBytes held;
    if (!held.Append(bytes.data(), bytes.size())) {
        ZELM_REFUSE(
            "preset buffer of %zu bytes refused: over the %zu bytes a load or the process may hold",
            bytes.size(), PresetBytes::kMaxLoadBytes);
    }
    std::unique_ptr<PresetLoad> load = PresetLoad::FromBuffer(std::move(held), isUserPreset);
    return RunPresetLoad(*load);
}

bool ZelmEffectInterface::PreparePresetLoad(PresetLoad& load) {
    // An effect without a set (none given by a handler) loads into a new one,
    // which it takes only once the load succeeded.
    std::shared_ptr<IPresetSet> set = m_cmd.pPresetSet;
    if (!set)
        set = std::make_shared<PresetSet>(PresetMap{}, PresetMap{},
                                          std::make_shared<PresetHandleFactory>(),
                                          std::make_shared<PresetFactory>());
    // The load carries the set from here on, which is how FinishPresetLoad can later tell a newly
    // made set from the one the effect already had.
    return load.Prepare(set);
}

// Last of the three load steps, shared by direct calls and commands. Apply runs only when the
// build succeeded, and a failure returns before the effect's set or file names are touched.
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
    // The pointers differ when PreparePresetLoad had to make a set for an effect that had none.
    // The effect adopts it here, after Apply, so a failed first load leaves the effect without a
    // set rather than with an empty one.
    if (load.GetSet() != m_cmd.pPresetSet)
        SetPresetSet(load.GetSet());
    // Names are recorded for file loads alone, so a buffer load leaves the names of the last
    // successful file load in place.
    if (load.IsFileLoad()) {
        m_cmd.sZpsFileName = load.GetSystemFile();
        m_cmd.sUserZpsFileName = load.GetUserFile();
    }
    return 0;
}

// Runs prepare, build and finish back to back on the calling thread. The command path keeps the
// same order but puts PresetLoadWork::Run in the middle, so a change to the sequence has to be
// made in both.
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

// One-call form of a load command: begin decodes and prepares, Run does the heavy part, end stores
// the outcome and replies. When begin returns no work, the command is already over and result
// holds its status, so the end step must not run.
int32_t ZelmEffectInterface::RunPresetLoadCommand(uint32_t cmdCode, uint32_t cmdSize,
                                                  void* pCmdData, uint32_t* replySize,
                                                  void* pReplyData) {
    int32_t result = -1;
    std::unique_ptr<PresetLoadWork> work =
        BeginPresetLoadCommand(cmdCode, cmdSize, pCmdData, replySize, pReplyData, result);
    if (!work)
        return result;
    work->Run();
    return EndPresetLoadCommand(cmdCode, *work, replySize, pReplyData);
}

// Turns a command into work that is ready to run. Any code other than the load-from-file one is
// decoded as a buffer piece. Once an upload's work is returned, EndPresetLoadCommand has to
// follow: a first, middle or last piece has taken the assembly out of m_cmd, and further pieces
// are refused until it is settled.
std::unique_ptr<PresetLoadWork> ZelmEffectInterface::BeginPresetLoadCommand(
    uint32_t cmdCode, uint32_t cmdSize, void* pCmdData, uint32_t* replySize, void* pReplyData,
    int32_t& result) {
    std::unique_ptr<PresetLoadWork> work;
    if (cmdCode == SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE) {
        std::unique_ptr<PresetLoad> load =
            DecodePresetFileLoad(cmdSize, pCmdData, replySize, pReplyData, result);
        if (load)
            work = std::make_unique<PresetLoadWork>(std::move(load));
    } else {
        work = DecodePresetBufferLoad(cmdSize, pCmdData, replySize, pReplyData, result);
    }
    // Work without a load is normal: first and middle pieces only collect bytes, and an empty
    // upload has nothing to build. These skip the preparation and go on to Run.
    if (work && work->Load() != nullptr && !PreparePresetLoad(*work->Load())) {
        if (work->IsUpload())
            m_cmd.bAssemblyOut = false;  // a last piece's assembly is dropped
        // Destroying the work also destroys the assembly that was moved into it. With the flag
        // cleared above, the next piece is accepted again, but the upload has to start over from a
        // first piece.
        work.reset();
        result = -1;
        WriteStatusReply(replySize, pReplyData, result);
    }
    return work;
}

// Second half of a load command, to be called once after the work has run. Uploads and file loads
// settle their state differently, but both send their status through the single reply at the end.
int32_t ZelmEffectInterface::EndPresetLoadCommand(uint32_t cmdCode, PresetLoadWork& work,
                                                  uint32_t* replySize, void* pReplyData) {
    int32_t result = -1;
    if (work.IsUpload()) {
        result = EndPresetUpload(work);
    } else {
        result = FinishPresetLoad(*work.Load(), work.Built());
        // This happens for a failed file load as well as a good one, since it does not look at
        // result. Buffer loads leave nDevice alone.
        if (cmdCode == SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE)
            m_cmd.nDevice = static_cast<uint32_t>(-1);
    }
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

std::unique_ptr<PresetLoad> ZelmEffectInterface::DecodePresetFileLoad(
    uint32_t cmdSize, void* pCmdData, uint32_t* replySize, void* pReplyData, int32_t& result) {
    CZACommandMultipleString record;
    result = -1;
    // The tests run left to right, so FromBuffer sees neither a null pointer nor a command shorter
    // than 6 bytes.
    if (cmdSize < 6 || pCmdData == nullptr ||
        !record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize)) {
        ZLOGE("SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        WriteStatusReply(replySize, pReplyData, result);
        return nullptr;
    }
    const std::vector<std::string>& paths = record.GetStrings();
    // One string is the system file alone, two are the system file and the user file. With one,
    // the user name passed on is empty; no strings, or three and more, are refused.
    if (paths.size() != 1 && paths.size() != 2) {
        WriteStatusReply(replySize, pReplyData, result);
        return nullptr;
    }
    // The reader takes regular files only: a FIFO would block this thread.
    return PresetLoad::FromFiles(paths[0], paths.size() == 2 ? paths[1] : std::string());
}

// Under the lock, before any byte of the piece is read: the header, the
// piece type, and the sizes against the load cap (a piece that cannot fit
// costs no CRC). The CRC and the copy are the work's (PresetLoadWork::Run).
std::unique_ptr<PresetLoadWork> ZelmEffectInterface::DecodePresetBufferLoad(
    uint32_t cmdSize, void* pCmdData, uint32_t* replySize, void* pReplyData, int32_t& result) {
    // Set first so that each refusal below can simply return null. It becomes 0 only once a piece
    // has taken the assembly.
    result = -1;
    ByteCursor in(pCmdData, cmdSize);
    uint32_t chunkType = 0, crc = 0, size = 0, userFlag = 0;
    // The command is four 32-bit fields, in the order type, checksum, size, user flag, followed by
    // the piece itself. Has(size) checks the announced size against what is really left, so a
    // header announcing 500 bytes with 200 behind it is refused.
    if (!ReadFields(in, chunkType, crc, size, userFlag) || !in.Has(size)) {
        ZLOGE("SL_CMD_ORVEXFX_LOAD_PRESET_FROM_CHUNK: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return nullptr;
    }
    const bool isUser = userFlag != 0;
    // This points into the command and copies nothing. The piece is read later, in
    // PresetLoadWork::Run, so pCmdData must stay valid until that has finished.
    const uint8_t* data = in.Here();
    ZLOGD("EffectSlCmdLoadPresetFromChunk() m_nChunkSize %d ", size);
    // The test relies on kChunkWhole being the highest of the piece type values. A new type
    // numbered above it would be refused here.
    if (chunkType > kChunkWhole) {
        ZLOGE("not supported chunk type : %d", chunkType);
        WriteStatusReply(replySize, pReplyData, result);
        return nullptr;
    }
    if (m_cmd.bAssemblyOut) {
        // Another piece of this effect is between its steps: the caller sent
        // two at once.
        ZLOGE("EffectSlCmdLoadPresetFromChunk() a piece is already being taken; refused");
        WriteStatusReply(replySize, pReplyData, result);
        return nullptr;
    }
    // What the process holds now is a first look only: the copy reserves.
    const size_t room =
        PresetBytes::kProcessCap - std::min(PresetBytes::kProcessCap, PresetBytes::HeldInProcess());
    // A whole piece is an upload of its own, so it gets an empty PresetBytes and leaves any
    // half-built m_cmd.zpsAssembly as it is. The room it is measured against bottoms out at 0: the
    // std::min above keeps the subtraction from wrapping when the process already holds more than
    // the cap.
    if (chunkType == kChunkWhole) {
        if (size > PresetBytes::kMaxLoadBytes || size > room) {
            ZLOGE(
                "EffectSlCmdLoadPresetFromChunk() %u bytes refused: over %zu bytes for a load, "
                "or for the uploads of the process together",
                size, PresetBytes::kProcessCap);
            WriteStatusReply(replySize, pReplyData, result);
            return nullptr;
        }
        std::unique_ptr<PresetLoad> load;
        // Without a set, or with no bytes, the load stays null. The work is still returned, and
        // EndPresetUpload refuses it after the checksum has been looked at.
        if (m_cmd.pPresetSet && size != 0)
            load = PresetLoad::FromBuffer(PresetBytes(), isUser);
        // result is still -1 at this point, which does no harm: RunPresetLoadCommand reads it only
        // when no work comes back.
        return std::make_unique<PresetLoadWork>(chunkType, data, size, crc, PresetBytes(),
                                                std::move(load));
    }
    // A first piece replaces the old upload, so old bytes do not count towards its size. With 5000
    // bytes collected, a first piece of 300 is measured as 300, while a middle piece of 300 is
    // measured as 5300.
    const size_t before = chunkType == kChunkFirst ? 0 : m_cmd.zpsAssembly.Size();
    std::unique_ptr<PresetLoad> load;
    // Only a last piece completes an upload, so only it gets a load to build. If all pieces
    // together are empty, there is none and EndPresetUpload refuses.
    if (chunkType == kChunkLast && m_cmd.pPresetSet && before + size != 0)
        load = PresetLoad::FromBuffer(PresetBytes(), isUser);
    // A first piece takes the assembly too: the work drops it once the
    // piece's CRC matched, as a new upload replaces the old one.
    PresetBytes assembly = std::move(m_cmd.zpsAssembly);
    m_cmd.bAssemblyOut = true;
    // The effect's own assembly is part of what the process holds, so it is added back. With a
    // process cap of 100, 50 held elsewhere and 30 here, room is 20 and this gives 50: a first
    // piece of 40 passes, as it replaces the 30.
    const size_t roomWithAssembly = room + std::min(assembly.Counted(), PresetBytes::kProcessCap);
    result = 0;
    auto work = std::make_unique<PresetLoadWork>(chunkType, data, size, crc, std::move(assembly),
                                                 std::move(load));
    // An assembly past the cap is dropped whole (outside the lock, with the
    // work).
    if (size > PresetBytes::kMaxLoadBytes - before || size > roomWithAssembly)
        work->RefuseOverCap();
    // A piece over the cap comes back as work too, not as a refusal. EndPresetUpload then still
    // runs, so it can clear bAssemblyOut and report the outcome.
    return work;
}

// Under the lock again: the piece's outcome, in the order the checks always
// had (CRC, cap, then what a load needs).
int32_t ZelmEffectInterface::EndPresetUpload(PresetLoadWork& work) {
    const uint32_t chunkType = work.ChunkType();
    const bool tookAssembly = chunkType != kChunkWhole;
    // Cleared before the outcome is looked at, so that every path out of this method lets the next
    // piece in.
    m_cmd.bAssemblyOut = false;
    switch (work.PieceResult()) {
        // Work with no recorded outcome is handled like a failed checksum. Either way the assembly
        // goes back unchanged, so the sender can repeat just this piece. After a bad first piece,
        // that means the previous upload is still there.
        case PresetLoadWork::Piece::kNone:
        case PresetLoadWork::Piece::kChecksumFailed:
            ZLOGE("Checksum error !");
            if (tookAssembly)
                m_cmd.zpsAssembly = std::move(work.Bytes());  // as it was
            return -1;
        // Here the assembly is deliberately not put back. A middle piece that overruns the cap
        // ends the whole upload, and the sender has to begin again with a first piece.
        case PresetLoadWork::Piece::kOverCap:
            if (chunkType == kChunkWhole) {
                ZLOGE(
                    "EffectSlCmdLoadPresetFromChunk() %u bytes refused: over %zu bytes for a "
                    "load, or for the uploads of the process together",
                    static_cast<uint32_t>(work.Size()), PresetBytes::kProcessCap);
            } else {
                ZLOGE(
                    "EffectSlCmdLoadPresetFromChunk() assembly exceeds %zu bytes for a load, or "
                    "for the uploads of the process together; dropped",
                    PresetBytes::kProcessCap);
            }
            return -1;  // the assembly leaves with the work
        case PresetLoadWork::Piece::kCopied:
            break;
    }
    // The grown assembly returns to m_cmd, where the next piece picks it up. A last or whole piece
    // does not get here with its bytes: those go into the load.
    if (chunkType == kChunkFirst || chunkType == kChunkMiddle) {
        m_cmd.zpsAssembly = std::move(work.Bytes());
        ZLOGD("m_vZpsBuffer.size = %d", static_cast<int32_t>(m_cmd.zpsAssembly.Size()));
        return 0;
    }
    if (chunkType == kChunkLast)
        ZLOGD("EffectSlCmdLoadPresetFromChunk() load zps from buffer completed.");
    if (work.Load() == nullptr) {
        ZELM_REFUSE("Error: m_pPresetSet is NULL or buffer is empty");  // a last piece's assembly
                                                                        // leaves with the work
    }
    return FinishPresetLoad(*work.Load(), work.Built());
}

// Common body of both save methods; szNotLoaded is only the text logged when there are no loaded
// presets. The order matters: the target is opened and checked before the writer exists, and the
// file is noted only after it has been written.
int32_t ZelmEffectInterface::SaveUserSection(const std::string& path, const char* szNotLoaded) {
    if (!m_cmd.pPresetSet || !m_cmd.pPresetSet->IsPresetsLoaded()) {
        ZELM_REFUSE("%s", szNotLoaded);
    }
    // Only inside the audio server's data folder (and configured ones), and
    // never over a file that is not a preset file (refusals log one line).
    PresetSavePath target(PresetSavePath::AllowedFolders(
        ZelmEffectRecording::GetRecordingDirectory(GetPlatformLevel()), m_pConfFile));
    if (!target.Open(path))
        return -1;
    // The writer works from the opened folder's descriptor and the leaf name. target must
    // therefore stay alive until the fstatat below, which uses the same descriptor.
    UserZpsWriter writer(m_cmd.pPresetSet, target.FolderFd(), target.LeafName(), path);
    if (!writer.Write()) {
        ZELM_REFUSE("ZelmEffectInterface::SavePresetsFile Failed");
    }
    // The file written (a new one: saves replace atomically) is a user
    // preset file from now on: no log goes into it.
    struct stat st;
    // The note is keyed by device and inode, so it has to be taken after the write: the replaced
    // file had a different inode. The flag makes fstatat describe the entry itself, not what a
    // link points to. If it fails, only the note is lost and the save still counts as done.
    if (fstatat(target.FolderFd(), target.LeafName().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        LoadedFiles::Note({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
                          LoadedFiles::kUserPresets);
    return 0;
}

// Writes the same content as SaveUserPresetsFile; the two differ only in the message logged when
// no presets are loaded.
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
    // The search stops at cmdSize, so text without a terminator is not read past the command. For
    // the 6 bytes "/a/b", NUL, "x" the path is "/a/b" and the trailing byte is ignored. A leading
    // NUL gives an empty path and still returns true.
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
    // The size test comes first, so even a properly terminated path is refused if the whole
    // command is under 6 bytes.
    if (cmdSize < 6 || !PathFromCommand(pCmdData, cmdSize, path)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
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
        ZELM_REFUSE("SL_CMD_ORVEXFX_SAVE_USER_PRESETS_TO_FILE: ERROR: pCmdData %p nCmdSize %d",
                    pCmdData, cmdSize);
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
    // With a 250-byte item and a limit of 100, the start request yields a first piece of 100,
    // offset 100 a middle piece of 100, and offset 200 a last piece of 50. Offsets come from the
    // reader; only inProgress is remembered between calls.
    size_t start = 0;
    size_t n = 0;
    uint32_t chunkType = kChunkWhole;
    if (requestType == kRequestStart) {
        // An item of exactly maxPiece bytes also goes out as a first piece. The reader then
        // continues at offset 100 of 100, say, and receives an empty last piece that closes the
        // transfer.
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
        // start is at most item.size() here, so the subtraction below cannot wrap.
        start = offset;
        const size_t remaining = item.size() - start;
        if (remaining <= maxPiece) {
            n = remaining;
            chunkType = kChunkLast;
            // After the last piece another continue request is refused until a new start request
            // sets the flag again.
            inProgress = false;
        } else {
            n = maxPiece;
            chunkType = kChunkMiddle;
        }
    } else {
        ZLOGE("SL_CMD_ORVEXFX_GET_LL_CHUNK: ERROR ChunkType is wrong");
        // This value is positive, unlike the -1 above, and callers depend on the difference:
        // ServeLinkLawPiece turns only negative results into -22 and passes 22 on, while the user
        // preset export refuses anything but 0.
        return 22;
    }
    // The reply is checksum, piece type, piece size, then the bytes. The checksum covers the bytes
    // alone, not the two fields after it. HasReply has already made sure that a full-sized piece
    // fits.
    ByteWriter out(pReplyData, *replySize);
    out.Write(Crc32(item.data() + start, n));
    out.Write(chunkType);
    out.Write(static_cast<uint32_t>(n));
    out.WriteBytes(item.data() + start, n);
    *replySize = static_cast<uint32_t>(kPieceHeaderSize + n);
    return 0;
}

// Exports the user presets piece by piece. The start request writes them into
// m_cmd.vUserPresetData, and continue requests read from that copy, so preset changes during the
// transfer do not mix into it. The copy is released, capacity included, once the transfer flag is
// down.
int32_t ZelmEffectInterface::EffectSlCmdSaveUserPresetToBuffer(uint32_t cmdSize, void* pCmdData,
                                                               uint32_t* replySize,
                                                               void* pReplyData) {
    ZLOG_ENTER();
    ByteCursor in(pCmdData, cmdSize);
    uint32_t request = 0, maxPiece = 0, offset = 0;
    if (!ReadFields(in, request, maxPiece, offset)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR: pCmdData %p nCmdSize %d",
                    pCmdData, cmdSize);
    }
    ZLOGD("EffectSlCmdSaveUserPresetToBuffer() nChunkType = %d  ChunkSize = %d", request, maxPiece);
    // GetChunkPiece makes the same test, but doing it here first spares a full export, and keeps
    // the existing copy, when the reply could not hold a piece anyway.
    if (maxPiece == 0 || !HasReply(replySize, pReplyData, uint64_t{kPieceHeaderSize} + maxPiece)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR: pCmdData %p nCmdSize %d",
                    pCmdData, cmdSize);
    }
    if (request == kRequestStart) {
        if (!m_cmd.pPresetSet) {
            ZELM_REFUSE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR m_pPresets == NULL");
        }
        // The export goes into a local vector and is moved over only on success, so a failed Write
        // leaves the earlier copy alone. The callback refers to data, which is declared before the
        // writer and so outlives it.
        std::vector<uint8_t> data;
        UserZpsBufferWriter writer(m_cmd.pPresetSet, [&data](const std::vector<char>& out) {
            data.assign(out.begin(), out.end());
        });
        if (!writer.Write())
            return -1;
        m_cmd.vUserPresetData = std::move(data);
        ZLOGD("EffectSlCmdSaveUserPresetToBuffer() m_vUserPresetData.size() = %d",
              static_cast<int32_t>(m_cmd.vUserPresetData.size()));
    } else if (request != kRequestContinue || !m_cmd.bUserPresetTransfer) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR ChunkType is wrong");
    }
    if (GetChunkPiece(m_cmd.vUserPresetData, request, offset, maxPiece, replySize, pReplyData,
                      m_cmd.bUserPresetTransfer) != 0) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR: pCmdData %p nCmdSize %d",
                    pCmdData, cmdSize);
    }
    // The last piece is out: the copy is no longer needed.
    if (!m_cmd.bUserPresetTransfer)
        std::vector<uint8_t>().swap(m_cmd.vUserPresetData);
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
    // The cursor was passed by value, so reading here does not move the caller's. The result of
    // ReadFields is not needed, as the caller has checked the length.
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

// Serves one piece of the item that the sound-mode helper returns for an id. The item is fetched
// again for each request, so an offset applies to the item as it is at that moment. All three
// link-law reads share m_cmd.bChunkTransfer, so a reader should finish one item before starting
// another.
int32_t ZelmEffectInterface::EffectSlCmdGetChunkData(uint32_t cmdSize, void* pCmdData,
                                                     uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    const char* kName = "EffectSlCmdGetChunkData";
    // The 16 bytes are the id plus the three request fields. The reply is tested only for the
    // piece header here; GetChunkPiece tests it again with the requested piece size.
    if (cmdSize < 16 || pCmdData == nullptr || !HasReply(replySize, pReplyData, kPieceHeaderSize)) {
        ZLOGE("%s: parameters have some error", kName);
        return -22;
    }
    ByteCursor in(pCmdData, cmdSize);
    uint32_t chunkId = 0;
    // Reading the id moves the cursor on to the request type, which is where ServeLinkLawPiece
    // expects it.
    in.Read(chunkId);
    std::vector<uint8_t> item;
    if (!m_pSoundModeHelper || !m_pSoundModeHelper->GetChunk(chunkId, item)) {
        ZLOGE("%s: GetChunk fail", kName);
        return -22;
    }
    return ServeLinkLawPiece(*this, kName, item, in, replySize, pReplyData, m_cmd.bChunkTransfer);
}

int32_t ZelmEffectInterface::EffectSlCmdGetLLParameterArray(uint32_t cmdSize, void* pCmdData,
                                                            uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    const char* kName = "EffectSlCmdGetLLParameterArray";
    // There is no id in this command, so 12 bytes are enough and the request fields start at its
    // first byte.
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
    // The message is built anew for every piece, not only on the start request. The pieces fit
    // together only if the link laws stay the same throughout the transfer.
    const std::vector<uint8_t> item = GetParameterArrayMessageData(ids, values).Serialize();
    return ServeLinkLawPiece(*this, kName, item, ByteCursor(pCmdData, cmdSize), replySize,
                             pReplyData, m_cmd.bChunkTransfer);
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
    // Without a helper the map stays empty and is still serialized and served, so the reader gets
    // a valid message instead of an error.
    std::map<uint32_t, double> sources;
    if (m_pSoundModeHelper)
        sources = m_pSoundModeHelper->GetLinkLawSourceParameterArray();
    const std::vector<uint8_t> item = LinkLawSourceParameterArrayMessageData(sources).Serialize();
    return ServeLinkLawPiece(*this, kName, item, ByteCursor(pCmdData, cmdSize), replySize,
                             pReplyData, m_cmd.bChunkTransfer);
}

}  // namespace OrvexFX
