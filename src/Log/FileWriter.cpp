#include "Log/FileWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Log/OrvexLog.h"
#include "Shared/Utils/LoadedFiles.h"

namespace OrvexFX {

namespace {

constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// An appendable descriptor of the regular file at path, created when
// missing (0666 less the process mask, as fopen gives); -1 with errno set
// otherwise: EINVAL for a file that is not regular (a FIFO or device opened
// without blocking, or a directory), EMLINK for a file with a second name (a
// hard link planted in the folder would make the server append to any file
// it can write), EPERM for a file presets or configuration were loaded from.
int OpenForAppend(const char* path) {
    // A name that vanishes between the two opens is tried again, a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(path, kAppendFlags | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST) {
            fd = open(path, kAppendFlags);
            if (fd < 0 && errno == ENOENT)
                continue;
        }
        if (fd < 0)
            return -1;
        struct stat st;
        int refused = 0;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            refused = EINVAL;
        else if (st.st_nlink > 1)
            refused = EMLINK;
        else if (LoadedFiles::Contains(
                     {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}))
            refused = EPERM;  // presets or configuration came from it (checked again here:
                              // the name may have changed since the request)
        if (refused != 0) {
            close(fd);
            errno = refused;
            return -1;
        }
        return fd;
    }
    return -1;
}

}  // namespace

FileWriter::~FileWriter() {
    Close();
}

bool FileWriter::Open(const std::string& path, const std::string& mode) {
    Close();
    int fd = -1;
    if (mode != "a" && mode != "a+") {
        errno = EINVAL;
    } else {
        fd = OpenForAppend(path.c_str());
    }
    if (fd >= 0) {
        m_pFile = fdopen(fd, "a");
        if (m_pFile == nullptr)
            close(fd);
    }
    if (m_pFile == nullptr) {
        const int error = errno;
        ZLOGA_E("FileWriter::Open %s fail %s", path.c_str(), strerror(error));
        return false;
    }
    return true;
}

void FileWriter::Close() {
    if (m_pFile != nullptr) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
}

void FileWriter::Write(const std::string& text) {
    if (m_pFile != nullptr)
        fputs(text.c_str(), m_pFile);
}

void FileWriter::Write(const char* text, size_t length) {
    if (m_pFile != nullptr && length > 0)
        fwrite(text, 1, length, m_pFile);
}

void FileWriter::Flush() {
    if (m_pFile != nullptr)
        fflush(m_pFile);
}

}  // namespace OrvexFX
