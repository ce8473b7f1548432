// A fresh temporary folder under $TMPDIR as the host root and the working
// folder of a fuzz target, removed at exit: every device path the library
// opens then lies inside it. Targets enter it from a constructor that runs
// before the library's static objects, some of which resolve device paths
// when they are built.
#pragma once

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zplatform/HostControl.h"

namespace zelmfuzz {

inline std::string& TempFolder() {
    static std::string dir;
    return dir;
}

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

inline void RemoveTempFolder() {
    if (!TempFolder().empty())
        nftw(TempFolder().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

inline void EnterTempFolder(const char* name) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr || chdir(buf.data()) != 0) {
        perror(name);
        abort();
    }
    TempFolder() = buf.data();
    atexit(RemoveTempFolder);
    zplatform::SetHostRoot(TempFolder());
}

}  // namespace zelmfuzz

#define ZELM_FUZZ_TEMP_FOLDER(name)                                           \
    __attribute__((constructor(101))) static void ZelmFuzzEnterTempFolder() { \
        zelmfuzz::EnterTempFolder(name);                                      \
    }
