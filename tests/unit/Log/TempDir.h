// A fresh folder under $TMPDIR (or /tmp) for one test, removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace OrvexFX {

class TempDir {
  public:
    TempDir() {
        const char* tmp = getenv("TMPDIR");
        // An empty TMPDIR counts as unset; otherwise the folder would land in the root directory.
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zelm_log_XXXXXX";
        // mkdtemp fills in the X characters in place, hence the writable buffer. On failure m_path
        // stays empty, which the destructor takes as nothing to remove.
        if (mkdtemp(&pattern[0]) != nullptr)
            m_path = pattern;
    }
    ~TempDir() {
        if (!m_path.empty())
            std::filesystem::remove_all(m_path);
    }
    // A copy would remove the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// A file that cannot be opened reads as an empty string.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace OrvexFX
