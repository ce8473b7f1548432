// A fresh temporary folder under $TMPDIR as the host root and the working
// folder of a fuzz target, removed at exit: every device path the library
// opens then lies inside it. The host root is set from a constructor that
// runs before the library's static objects (some resolve device paths when
// they are built); the working folder changes in LLVMFuzzerInitialize, after
// the relative paths among the arguments were made absolute.
#pragma once

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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

inline int RemoveBelow(const char* path, const struct stat*, int, struct FTW* ftw) {
    return ftw->level == 0 ? 0 : remove(path);
}

// Empties the temporary folder (the folder itself stays), so that the next
// input finds what the first one found.
inline void EmptyTempFolder() {
    if (!TempFolder().empty())
        nftw(TempFolder().c_str(), RemoveBelow, 16, FTW_DEPTH | FTW_PHYS);
}

// Creates every folder of an absolute path that is missing; false on failure.
inline bool MakeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

inline void MakeTempFolder(const char* name) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        perror(name);
        abort();
    }
    TempFolder() = buf.data();
    atexit(RemoveTempFolder);
    zplatform::SetHostRoot(TempFolder());
}

// Corpus folders and the path flags of libFuzzer, relative to where the
// target was started, made absolute.
inline void MakeArgsAbsolute(int* argc, char*** argv) {
    static const char* const kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                             "-merge_control_file=", "-features_dir="};
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) == nullptr)
        return;
    char** args = new char*[static_cast<size_t>(*argc) + 1];
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        size_t value = 0;
        bool path = i > 0 && arg[0] != '-';
        for (const char* flag : kPathFlags) {
            if (arg.compare(0, strlen(flag), flag) == 0) {
                value = strlen(flag);
                path = true;
            }
        }
        if (path && value < arg.size() && arg[value] != '/')
            arg.insert(value, std::string(cwd) + "/");
        args[i] = strdup(arg.c_str());
    }
    args[*argc] = nullptr;
    *argv = args;
}

inline void EnterTempFolder(int* argc, char*** argv) {
    MakeArgsAbsolute(argc, argv);
    if (chdir(TempFolder().c_str()) != 0) {
        perror(TempFolder().c_str());
        abort();
    }
}

}  // namespace zelmfuzz

#define ZELM_FUZZ_TEMP_FOLDER(name)                                          \
    __attribute__((constructor(101))) static void ZelmFuzzMakeTempFolder() { \
        zelmfuzz::MakeTempFolder(name);                                      \
    }

// The same, on a device of the given platform level (the property
// "ro.build.version.sdk", set before the library's static objects read it).
#define ZELM_FUZZ_TEMP_FOLDER_AT_LEVEL(name, level)                          \
    __attribute__((constructor(101))) static void ZelmFuzzMakeTempFolder() { \
        zplatform::SetProperty("ro.build.version.sdk", level);               \
        zelmfuzz::MakeTempFolder(name);                                      \
    }
