// Where the configuration comes from, decided once per process: the vendor
// file, else the system file, else configuration text stored in memory by
// command. A file created or removed later is noticed only after a restart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace OrvexFX {

class CIniFile;

class ConfFileLocator {
  public:
    enum Source : int32_t {
        kSourceVendor = 0,
        kSourceSystem = 1,
        kSourceMemory = 2,
    };

    static constexpr const char* kVendorPath = "/vendor/etc/zelm_conf.ini";
    static constexpr const char* kSystemPath = "/system/etc/zelm_conf.ini";
    // Stored text beyond this size is refused: any client may send it, and it
    // lives in the audio server for the rest of the process.
    static constexpr size_t kMaxMemoryTextSize = 1024 * 1024;

    // The process-wide locator; the first call tests which file exists.
    static ConfFileLocator& Instance();

    int32_t GetSource() const { return m_nSource; }
    bool IsMemory() const { return m_nSource == kSourceMemory; }
    // The device path of the file in use, or "" for the in-memory text.
    std::string GetDevicePath() const;
    // Fills the configuration from the source, without merging. Returns
    // false when the file could not be read.
    bool Load(CIniFile& ini) const;

    // The in-memory configuration text. Safe to use from any thread; the
    // logger reads it when no configuration file exists.
    static std::string GetMemoryText();
    static size_t GetMemoryTextSize();
    // Appends bytes; refused (false, nothing appended) when the result would
    // exceed kMaxMemoryTextSize or the data pointer is null with a size.
    static bool AppendMemoryText(const void* data, size_t size);
    static void ClearMemoryText();

  private:
    ConfFileLocator();
    int32_t m_nSource;
};

}  // namespace OrvexFX
