/*
 * Decides whether a preset file may be saved at a path and, if so, keeps its folder open for the
 * write. AllowedFolders builds the list the object is made with; Open matches the path against it,
 * goes down one folder at a time and then inspects the target itself. Failed checks in Open end in
 * Refuse, which logs the reason and drops the folder. After a true result, FolderFd() and
 * LeafName() name the target together; the descriptor belongs to the object and is closed with it.
 */
#include "Cross/PresetSet/PresetSavePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Cross/PresetSet/ZpsBufferReader.h"
#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/LoadedFiles.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

namespace {

// The components of an absolute path; false when one is "." or "..".
bool SplitPath(const std::string& path, std::vector<std::string>& out) {
    // Empty pieces are skipped: "/data//x/" gives data and x, the same as "/data/x".
    out.clear();
    size_t at = 0;
    while (at < path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at) {
            out.push_back(path.substr(at, end - at));
            if (out.back() == "." || out.back() == "..")
                return false;
        }
        at = end + 1;
    }
    return true;
}

}  // namespace

std::vector<std::string> PresetSavePath::AllowedFolders(const std::string& dataFolder,
                                                        const CIniFile* conf) {
    std::vector<std::string> folders{dataFolder};
    if (conf == nullptr)
        return folders;
    const std::string value = conf->GetValue(kConfSection, kConfKey);
    size_t at = 0;
    // The bound includes the end, so an empty value or a trailing ':' yields an empty piece, which
    // the test below drops, as it does a relative one: " /a : b:" adds /a alone.
    while (at <= value.size()) {
        const size_t end = std::min(value.find(':', at), value.size());
        std::string folder = value.substr(at, end - at);
        folder.erase(0, folder.find_first_not_of(" \t"));
        folder.erase(folder.find_last_not_of(" \t\r\n") + 1);
        if (!folder.empty() && folder[0] == '/')
            folders.push_back(folder);
        at = end + 1;
    }
    return folders;
}

PresetSavePath::PresetSavePath(std::vector<std::string> allowedFolders)
    : m_vFolders(std::move(allowedFolders)) {}

PresetSavePath::~PresetSavePath() {
    if (m_nFolderFd >= 0)
        close(m_nFolderFd);
}

bool PresetSavePath::Refuse(const std::string& path, const char* why) {
    ZLOGE("save of presets to %s refused: %s", path.c_str(), why);
    if (m_nFolderFd >= 0)
        close(m_nFolderFd);
    m_nFolderFd = -1;
    return false;
}

bool PresetSavePath::Open(const std::string& path) {
    std::vector<std::string> parts;
    if (path.empty() || path[0] != '/' || !SplitPath(path, parts))
        return Refuse(path, "not an absolute path without . or ..");
    // The allowed folder that holds the path, with at least the file below it.
    const std::string* base = nullptr;
    size_t depth = 0;
    for (const std::string& folder : m_vFolders) {
        std::vector<std::string> folderParts;
        // The path must be longer than the folder, so the folder itself is no target. Whole
        // components are compared: /data/a covers /data/a/x but not /data/ab/x. The first match in
        // the list wins.
        if (!SplitPath(folder, folderParts) || folderParts.size() >= parts.size())
            continue;
        if (std::equal(folderParts.begin(), folderParts.end(), parts.begin())) {
            base = &folder;
            depth = folderParts.size();
            break;
        }
    }
    if (base == nullptr)
        return Refuse(path, "outside the folders presets may be saved in");
    // The allowed folder is the system's own; below it nothing is followed.
    m_nFolderFd =
        open(zplatform::ResolveDevicePath(*base).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_nFolderFd < 0)
        return Refuse(path, std::strerror(errno));
    // With an allowed folder of 2 components and a path of 5, this opens parts 2 and 3; part 4 is
    // the file name. The parent is closed after the child is open, because openat starts from it.
    for (size_t i = depth; i + 1 < parts.size(); ++i) {
        const int next =
            openat(m_nFolderFd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return Refuse(path, errno == ELOOP || errno == ENOTDIR ? "a folder on the way is a link"
                                                                   : std::strerror(errno));
        close(m_nFolderFd);
        m_nFolderFd = next;
    }
    m_strLeaf = parts.back();
    struct stat st;
    // The entry itself is examined, so a link in the file's place fails the regular-file test
    // below whatever it points to. When nothing is there, nothing is replaced and the path is
    // accepted.
    if (fstatat(m_nFolderFd, m_strLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        return Refuse(path, std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        return Refuse(path, "not a regular file of one link");
    if (LoadedFiles::Contains({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
                              LoadedFiles::kSystemPresets))
        return Refuse(path, "system presets were loaded from it");
    // Only a preset file is replaced.
    const int fd = openat(m_nFolderFd, m_strLeaf.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // An empty or shorter file fails the length test of pread, so it is refused like a file with
    // another magic.
    uint32_t magic = 0;
    const bool isPresetFile = fd >= 0 && pread(fd, &magic, sizeof(magic), 0) == sizeof(magic) &&
                              magic == kZpsMagic;  // the file format is little-endian, as we are
    if (fd >= 0)
        close(fd);
    if (!isPresetFile)
        return Refuse(path, "the file there is not a preset file");
    return true;
}

}  // namespace OrvexFX
