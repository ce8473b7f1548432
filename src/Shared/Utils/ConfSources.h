// The facts of where configuration comes from, shared by the INI loader, the
// configuration locator and the logger's own loader: the two file paths in
// search order, the configuration text a command may store in memory, and
// the one way a configuration file is read. Nothing here logs, so the
// logger can be given these without depending on its own users.
#pragma once

#include <cstddef>
#include <string>

namespace OrvexFX {

class ConfSources {
  public:
    // Device paths, in search order.
    static constexpr const char* kVendorPath = "/vendor/etc/zelm_conf.ini";
    static constexpr const char* kSystemPath = "/system/etc/zelm_conf.ini";
    // Stored text beyond this size is refused: any client may send it, and it
    // lives in the audio server for the rest of the process. Configuration
    // files are held to the same size.
    static constexpr size_t kMaxTextSize = 1024 * 1024;

    enum ReadResult {
        kReadOk = 0,
        kReadCannotOpen,  // missing, or no access
        kReadNotRegular,  // a FIFO, a device, a directory, ...
        kReadTooLarge,    // more than kMaxTextSize bytes
        kReadFailed,      // opened, but reading failed
    };

    // Opens without blocking (a FIFO would hold the caller until a writer
    // came), accepts a regular file of at most kMaxTextSize bytes and reads
    // it whole into text (empty on any result but kReadOk).
    static ReadResult ReadFile(const std::string& path, std::string& text);
    // The same checks without reading.
    static ReadResult CheckFile(const std::string& path);
    // "not a regular file", ... for log lines.
    static const char* Describe(ReadResult result);

    // The in-memory configuration text. Safe to use from any thread.
    static std::string GetMemoryText();
    static size_t GetMemoryTextSize();
    // Appends bytes; refused (false, nothing appended) when the result would
    // exceed kMaxTextSize or the data pointer is null with a size.
    static bool AppendMemoryText(const void* data, size_t size);
    static void ClearMemoryText();
};

}  // namespace OrvexFX
