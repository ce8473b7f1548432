// The number of descriptors this process has open, for tests that check
// that nothing leaks (-1 when /proc/self/fd cannot be read).
#pragma once

#include <dirent.h>

namespace zelmtest {

inline int OpenDescriptorCount() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr)
        return -1;
    while (readdir(d) != nullptr)
        ++n;
    closedir(d);
    return n;
}

}  // namespace zelmtest
