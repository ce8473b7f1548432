/*
 * Saves the user side of a preset set, either to a file or as bytes handed to a callback. Both
 * writers serialise through PresetUtils first and give up if that fails. The file writer then
 * settles on a folder descriptor and a leaf name, opened from the path or supplied by the caller,
 * and ReplaceAt checks the target, fills a temporary file, flushes it and renames it. Working from
 * one descriptor keeps the check, the temporary file and the rename in the same folder even if its
 * path changes meanwhile.
 */
#include "Cross/PresetSet/UserZpsWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "Cross/PresetSet/PresetUtils.h"
#include "Log/OrvexLog.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

UserZpsWriter::UserZpsWriter(std::shared_ptr<const IPresetSet> set, const std::string& fileName)
    : m_pPresetSet(std::move(set)), m_strFileName(fileName) {}

// A descriptor of 0 or more selects this mode in Write, which then neither resolves a path nor
// closes the folder.
UserZpsWriter::UserZpsWriter(std::shared_ptr<const IPresetSet> set, int folderFd,
                             const std::string& leafName, const std::string& shownName)
    : m_pPresetSet(std::move(set)),
      m_strFileName(shownName),
      m_nFolderFd(folderFd),
      m_strLeafName(leafName) {}

namespace {

// write() may take fewer bytes than asked, so the pointer and the count advance by what was
// accepted until nothing is left. A call interrupted by a signal is repeated. An empty buffer
// succeeds without a call.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void LogOpenFailed(const std::string& name) {
    // Copied first, since building the log line may itself change errno.
    const int err = errno;
    ZLOGE("open file (%s) failed! %d, %s", name.c_str(), err, std::strerror(err));
}

}  // namespace

bool UserZpsWriter::Write() {
    ZLOG_ENTER();
    // With a caller's folder this tests the shown name, so that one must not be empty either.
    if (m_strFileName.empty()) {
        ZLOGE("system zps is empty string");
        return false;
    }
    // Serialise before touching the folder: a set that cannot be serialised
    // leaves the user file as it is.
    std::vector<char> bytes;
    if (!PresetUtils::GetSerializedUserSectionFromPresetSet(m_pPresetSet, bytes))
        return false;
    if (m_nFolderFd >= 0)
        return ReplaceAt(m_nFolderFd, m_strLeafName, bytes, m_strFileName);
    const std::string path = zplatform::ResolveDevicePath(m_strFileName);
    // "/data/a.zps" splits into "/data" and "a.zps", "/a.zps" into "/" and "a.zps", and a bare
    // "a.zps" is placed in ".".
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path ending in a slash leaves no leaf and is refused before the folder is opened.
    if (leaf.empty()) {
        ZLOGE("write file (%s) refused: not a file name", m_strFileName.c_str());
        return false;
    }
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        LogOpenFailed(m_strFileName);
        return false;
    }
    const bool ok = ReplaceAt(fd, leaf, bytes, m_strFileName);
    close(fd);
    return ok;
}

bool UserZpsWriter::ReplaceAt(int folderFd, const std::string& leafName,
                              const std::vector<char>& bytes, const std::string& shownName) {
    // An existing target must be a regular file of one link; it keeps its mode.
    struct stat st;
    // st is filled only when the target exists; this flag guards its later use for the mode.
    bool replacing = false;
    if (fstatat(folderFd, leafName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
            ZLOGE("write file (%s) refused: not a regular file of one link", shownName.c_str());
            return false;
        }
        replacing = true;
    } else if (errno != ENOENT) {
        // ENOENT just means a new file; with another error the target's state is unknown, so
        // nothing is written.
        LogOpenFailed(shownName);
        return false;
    }
    // A fresh temporary name next to the target; never an existing file.
    static std::atomic<uint32_t> s_nCounter{0};
    std::string tmp;
    int fd = -1;
    // For "user.zps" in process 123 the first name is ".user.zps.tmp123.0". The process id
    // separates processes and the atomic counter separates threads; a leftover file with the same
    // name only moves the loop to the next number.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        tmp = "." + leafName + ".tmp" + std::to_string(getpid()) + "." +
              std::to_string(s_nCounter.fetch_add(1, std::memory_order_relaxed));
        fd = openat(folderFd, tmp.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        // Only a name clash is worth another attempt; other errors would repeat.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        LogOpenFailed(shownName);
        return false;
    }
    // The order matters: the mode is set before any content goes in, and the data is flushed
    // before the rename, so the new name cannot reach the disk ahead of its bytes.
    bool ok = (!replacing || fchmod(fd, st.st_mode & 07777) == 0) &&
              WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    // close() stands first so that the descriptor is released even when an earlier step failed.
    ok = close(fd) == 0 && ok;
    ok = ok && renameat(folderFd, tmp.c_str(), folderFd, leafName.c_str()) == 0;
    if (!ok) {
        const int err = errno;
        ZLOGE("write file (%s) failed! %d, %s", shownName.c_str(), err, std::strerror(err));
        // The target has not been touched at this point; only the temporary file has to go.
        unlinkat(folderFd, tmp.c_str(), 0);
        return false;
    }
    fsync(folderFd);  // the rename itself reaches the disk
    return true;
}

UserZpsBufferWriter::UserZpsBufferWriter(std::shared_ptr<const IPresetSet> set, Callback callback)
    : m_pPresetSet(std::move(set)), m_fnCallback(std::move(callback)) {}

bool UserZpsBufferWriter::Write() {
    ZLOG_ENTER();
    // Without a callback nobody would receive the bytes, so the set is not serialised at all.
    if (!m_fnCallback)
        return false;
    std::vector<char> bytes;
    if (!PresetUtils::GetSerializedUserSectionFromPresetSet(m_pPresetSet, bytes))
        return false;
    // The vector is local to this call: a callback that needs the bytes later must copy them.
    m_fnCallback(bytes);
    return true;
}

}  // namespace OrvexFX
