#include "Shared/Utils/LoadedFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

namespace {

struct Entry {
    FileIdentity file;
    uint32_t kinds;
};

struct Registry {
    ZelmMutex mutex;
    std::vector<Entry> entries ZELM_GUARDED_BY(mutex);
};

// Made before the logger (OrvexLog::Instance), whose file outputs consult
// it until they are gone, and destroyed after it (an unloaded library leaves
// nothing behind).
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void LoadedFiles::Prepare() {
    TheRegistry();
}

void LoadedFiles::Note(const FileIdentity& file, Kind kind) {
    Registry& registry = TheRegistry();
    ZelmLock lock(registry.mutex);
    auto& entries = registry.entries;
    auto same = [&file](const Entry& e) { return e.file == file; };
    auto it = std::find_if(entries.begin(), entries.end(), same);
    if (it != entries.end()) {
        it->kinds |= kind;
        return;
    }
    if (entries.size() >= kMaxFiles) {
        auto oldest = std::find_if(entries.begin(), entries.end(),
                                   [](const Entry& e) { return (e.kinds & kConfiguration) == 0; });
        if (oldest == entries.end())
            return;
        entries.erase(oldest);
    }
    entries.push_back({file, kind});
}

bool LoadedFiles::Contains(const FileIdentity& file, uint32_t kinds) {
    Registry& registry = TheRegistry();
    ZelmLock lock(registry.mutex);
    for (const Entry& e : registry.entries)
        if (e.file == file && (e.kinds & kinds) != 0)
            return true;
    return false;
}

bool LoadedFiles::ContainsPath(const std::string& hostPath, uint32_t kinds) {
    struct stat st;
    // stat runs before Contains takes the lock, so a slow file system does not hold up other
    // threads.
    if (hostPath.empty() || stat(hostPath.c_str(), &st) != 0)
        return false;
    return Contains({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, kinds);
}

}  // namespace OrvexFX
