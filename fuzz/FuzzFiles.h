// Whole-file reads and writes for the fuzz targets and their seed
// programs.
#pragma once

#include <stdio.h>

#include <cstddef>
#include <string>

namespace zelmfuzz {

// Appends the file's bytes to `out`; false when it cannot be opened.
template <class Bytes>
bool ReadWholeFile(const std::string& path, Bytes& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return true;
}

// Writes the file anew; false (the reason printed) when it cannot.
inline bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && (size == 0 || fwrite(data, 1, size, f) == size);
    if (f != nullptr && fclose(f) != 0)
        return false;
    if (!ok)
        perror(path.c_str());
    return ok;
}
template <class Bytes>
bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
    return WriteWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace zelmfuzz
