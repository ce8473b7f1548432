// A fresh folder under $TMPDIR (else /tmp) for one test, removed with all it
// holds when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace zelmtest {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "zelm") {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" +
                              prefix + "_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr)
            m_strPath = name.data();
    }
    ~TempDir() { Remove(); }
    // Removes the folder now (a test's new process ends without unwinding).
    void Remove() {
        std::error_code ignored;
        if (!m_strPath.empty())
            std::filesystem::remove_all(m_strPath, ignored);
        m_strPath.clear();
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool Ok() const { return !m_strPath.empty(); }
    const std::string& Path() const { return m_strPath; }
    // A path inside the folder ("a/b" or "/a/b").
    std::string Path(const std::string& relative) const {
        return m_strPath + (relative.empty() || relative[0] == '/' ? "" : "/") + relative;
    }
    // Writes a file inside the folder, making the folders on its way.
    bool Write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path path = Path(relative);
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        return static_cast<bool>(out);
    }
    // Copies a file into a folder inside this one.
    bool CopyIn(const std::string& file, const std::string& relativeDir = "") const {
        const std::filesystem::path dir = Path(relativeDir);
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        return std::filesystem::copy_file(file, dir / std::filesystem::path(file).filename(),
                                          std::filesystem::copy_options::overwrite_existing, ec);
    }

  private:
    std::string m_strPath;
};

// The whole content of a file, empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zelmtest
