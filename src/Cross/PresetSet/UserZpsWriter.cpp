#include "Cross/PresetSet/UserZpsWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Cross/PresetSet/PresetUtils.h"
#include "Log/OrvexLog.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

UserZpsWriter::UserZpsWriter(std::shared_ptr<const IPresetSet> set, const std::string& fileName)
    : m_pPresetSet(std::move(set)), m_strFileName(fileName) {}

bool UserZpsWriter::Write() {
    ZLOG_ENTER();
    if (m_strFileName.empty()) {
        ZLOGE("system zps is empty string");
        return false;
    }
    // Serialise before opening: a set that cannot be serialised must not
    // truncate the user file it would have replaced.
    std::vector<char> bytes;
    if (!PresetUtils::GetSerializedUserSectionFromPresetSet(m_pPresetSet, bytes))
        return false;
    // Opened without blocking, and only a regular file is written: a path from
    // a command must not stall the caller on a FIFO that nobody reads, nor
    // truncate whatever a symbolic link there points at.
    const int fd =
        open(zplatform::ResolveDevicePath(m_strFileName).c_str(),
             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0666);
    if (fd < 0) {
        const int err = errno;
        ZLOGE("open file (%s) failed! %d, %s", m_strFileName.c_str(), err, std::strerror(err));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        ZLOGE("write file (%s) refused: not a regular file", m_strFileName.c_str());
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    const int err = errno;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        // A short write leaves a truncated file behind; report it rather than claim success.
        ZLOGE("write file (%s) failed! %d, %s", m_strFileName.c_str(), err, std::strerror(err));
        return false;
    }
    return true;
}

UserZpsBufferWriter::UserZpsBufferWriter(std::shared_ptr<const IPresetSet> set, Callback callback)
    : m_pPresetSet(std::move(set)), m_fnCallback(std::move(callback)) {}

bool UserZpsBufferWriter::Write() {
    ZLOG_ENTER();
    if (!m_fnCallback)
        return false;
    std::vector<char> bytes;
    if (!PresetUtils::GetSerializedUserSectionFromPresetSet(m_pPresetSet, bytes))
        return false;
    m_fnCallback(bytes);
    return true;
}

}  // namespace OrvexFX
