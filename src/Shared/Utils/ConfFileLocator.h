// Where the configuration comes from, decided once per process: the vendor
// file, else the system file, else configuration text stored in memory by
// command. A file is taken only when it can be read as configuration (a
// regular file within the size limit); one that is not is logged and the
// search goes on. A file created or removed later is noticed only after a
// restart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Shared/Utils/ConfSources.h"

namespace OrvexFX {

class CIniFile;

class ConfFileLocator {
  public:
    enum Source : int32_t {
        kSourceVendor = 0,
        kSourceSystem = 1,
        kSourceMemory = 2,
    };

    static constexpr const char* kVendorPath = ConfSources::kVendorPath;
    static constexpr const char* kSystemPath = ConfSources::kSystemPath;
    static constexpr size_t kMaxMemoryTextSize = ConfSources::kMaxTextSize;

    // The process-wide locator; the first call tests which file exists.
    static ConfFileLocator& Instance();

    int32_t GetSource() const { return m_nSource; }
    bool IsMemory() const { return m_nSource == kSourceMemory; }
    // The device path of the file in use, or "" for the in-memory text.
    std::string GetDevicePath() const;
    // Fills the configuration from the source, without merging. Returns
    // false when the file could not be read.
    bool Load(CIniFile& ini) const;

    // The in-memory configuration text (see ConfSources).
    static std::string GetMemoryText() { return ConfSources::GetMemoryText(); }
    static size_t GetMemoryTextSize() { return ConfSources::GetMemoryTextSize(); }
    static bool AppendMemoryText(const void* data, size_t size) {
        return ConfSources::AppendMemoryText(data, size);
    }
    static void ClearMemoryText() { ConfSources::ClearMemoryText(); }

  private:
    ConfFileLocator();
    int32_t m_nSource;
};

}  // namespace OrvexFX
