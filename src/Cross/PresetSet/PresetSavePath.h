// Where the save commands may write a preset file. Any app can send them,
// and the audio server can write many files, so a save path is taken only
// when:
// - it is absolute, with no "." or ".." component, and lies inside one of
//   the allowed folders (the audio server's data folder, and any folder the
//   configuration adds);
// - no folder below the allowed one is a symbolic link (each is opened with
//   O_NOFOLLOW | O_DIRECTORY, and the file is then written through the last
//   one's descriptor, so nothing can be swapped in between);
// - the target is absent, or a regular file of one link that already holds
//   a preset file (its magic), and not a file system presets were loaded
//   from (LoadedFiles).
// A refused path is logged with one error line.
#pragma once

#include <string>
#include <vector>

#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

class CIniFile;

class PresetSavePath {
  public:
    // Configuration: section "PresetFiles", key "SaveFolders": more folders
    // the save commands may write in, absolute device paths separated by ':'.
    static constexpr const char* kConfSection = "PresetFiles";
    static constexpr const char* kConfKey = "SaveFolders";
    // `dataFolder` and the configured folders (device paths).
    static std::vector<std::string> AllowedFolders(const std::string& dataFolder,
                                                   const CIniFile* conf);

    explicit PresetSavePath(std::vector<std::string> allowedFolders);
    ~PresetSavePath();
    PresetSavePath(const PresetSavePath&) = delete;
    PresetSavePath& operator=(const PresetSavePath&) = delete;

    // Checks `path` and opens the folder that holds it; false (logged) when
    // it is refused.
    bool Open(const std::string& path);
    int FolderFd() const { return m_nFolderFd; }
    const std::string& LeafName() const { return m_strLeaf; }

  private:
    bool Refuse(const std::string& path, const char* why);

    std::vector<std::string> m_vFolders;
    int m_nFolderFd = -1;
    std::string m_strLeaf;
};

}  // namespace OrvexFX
