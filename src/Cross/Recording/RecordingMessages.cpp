#include "Cross/Recording/RecordingMessages.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "Alg/Shared/WavHeader.h"
#include "Cross/Recording/RecordingMemoryPool.h"
#include "Log/WorkerLog.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

int CreateRecordingFile(const std::string& path) {
    // A new file first, so that only a file made here gets its mode set.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // The mode a zero file-mode mask would have given.
        if (fchmod(fd, 0666) != 0) {
            int err = errno;
            close(fd);
            errno = err;
            return -1;
        }
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    // The name exists: only a regular file, reached without a link, is
    // reused. O_NONBLOCK keeps a FIFO from blocking the writer. A file with a
    // second name (a hard link planted in the folder) or another owner is not
    // one this writer made, and is not truncated.
    fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid()) {
        close(fd);
        errno = EEXIST;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

OpenWavFileMessage::OpenWavFileMessage(WavFileSlot* slot, std::string name,
                                       const ALGFX_AUDIO_FORMAT& format, uint32_t epoch)
    : RecordingFileMessage(slot),
      m_strFileName(std::move(name)),
      m_Format(format),
      m_nEpoch(epoch) {}

void OpenWavFileMessage::Execute() {
    WavFileSlot* slot = m_ppRecordingFile;
    if (slot->m_pFile != nullptr) {
        WavHeader::Finalise(slot->m_pFile);
        fclose(slot->m_pFile);
        slot->m_pFile = nullptr;
    }
    slot->m_strName = m_strFileName;
    slot->m_nEpoch = m_nEpoch;
    slot->m_nDataBytes = 0;
    slot->m_bDropLogged = false;
    slot->m_bFullLogged = false;

    int fd = CreateRecordingFile(zplatform::ResolveDevicePath(m_strFileName));
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        int err = errno;
        if (fd >= 0)
            close(fd);
        ZWLOGE("Open wav file %s fail , error %s", m_strFileName.c_str(), strerror(err));
        return;
    }
    slot->m_pFile = file;
    WavHeader::Write(file, m_Format);
    ZWLOGD("OpenWavFileMessage() File Name %s , File %p", m_strFileName.c_str(),
           static_cast<void*>(file));
}

CloseWavFileMessage::CloseWavFileMessage(WavFileSlot* slot) : RecordingFileMessage(slot) {
    ZWLOGD("CloseWavFileMessage() m_ppRecordingFile = %p", static_cast<void*>(slot));
}

void CloseWavFileMessage::Execute() {
    WavFileSlot* slot = m_ppRecordingFile;
    if (slot->m_pFile == nullptr)
        return;
    WavHeader::Finalise(slot->m_pFile);
    fclose(slot->m_pFile);
    slot->m_pFile = nullptr;
}

void RecordingMessage::Execute() {
    WavFileSlot* slot = m_ppRecordingFile;
    if (slot == nullptr || m_pBuffer == nullptr || m_pMemoryPool == nullptr)
        return;
    if (slot->m_pFile == nullptr || slot->m_nEpoch != m_nEpoch) {
        // A block for a file that could not be created: logged once per
        // file. (The writer drops blocks of a replaced pair before this.)
        ++slot->m_nDroppedBlocks;
        if (!slot->m_bDropLogged) {
            slot->m_bDropLogged = true;
            ZWLOGE("m_ppRecordingFile or m_pBuffer is wrong.");
        }
        return;
    }
    if (slot->m_nDataBytes + m_nSize > WavHeader::kMaxDataBytes) {
        // Past this size the header could not describe the file.
        ++slot->m_nDroppedBlocks;
        if (!slot->m_bFullLogged) {
            slot->m_bFullLogged = true;
            ZWLOGE("write failed error %s", strerror(EFBIG));
        }
        return;
    }
    if (m_nSize == 0)
        return;
    size_t written = fwrite(m_pBuffer, 1, m_nSize, slot->m_pFile);
    slot->m_nDataBytes += written;
    if (written == 0)
        ZWLOGE("write failed error %s", strerror(errno));
}

}  // namespace OrvexFX
