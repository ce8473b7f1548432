// The files this process loaded presets or configuration from, by device
// and inode, so that another name, a hard link or a symbolic link is the
// same file. A log file is never one of them (appended lines would destroy
// it), and a preset save never replaces a file system presets came from.
// Safe to use from any thread while the logger stands (it is made first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

class LoadedFiles {
  public:
    enum Kind : uint32_t {
        kSystemPresets = 1u << 0,
        kUserPresets = 1u << 1,  // loaded, or written by a save
        kConfiguration = 1u << 2,
        kAnyKind = kSystemPresets | kUserPresets | kConfiguration,
    };
    // Past this many files, the oldest preset file is forgotten first
    // (configuration files are few and always kept).
    static constexpr size_t kMaxFiles = 256;

    // Makes the registry now (it lives until the statics made before it go).
    static void Prepare();
    static void Note(const FileIdentity& file, Kind kind);
    // Whether the file was noted as one of `kinds`.
    static bool Contains(const FileIdentity& file, uint32_t kinds = kAnyKind);
    // The file a host path names now (links followed); false when none.
    static bool ContainsPath(const std::string& hostPath, uint32_t kinds = kAnyKind);
};

}  // namespace OrvexFX
