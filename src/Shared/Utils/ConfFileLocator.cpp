/*
 * Picks the configuration source in the constructor and later turns that choice into a path or a
 * load. Usable asks ConfSources::CheckFile about each candidate, and Load hands the chosen file or
 * the memory text to a CIniFile.
 */
#include "Shared/Utils/ConfFileLocator.h"

#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

namespace {

// Whether the file can serve as the configuration; a file that exists but
// cannot is logged.
bool Usable(const char* devicePath) {
    ConfSources::ReadResult result =
        ConfSources::CheckFile(zplatform::ResolveDevicePath(devicePath));
    if (result != ConfSources::kReadOk && result != ConfSources::kReadCannotOpen)
        ZLOGE("ConfFileLocator %s refused: %s", devicePath, ConfSources::Describe(result));
    return result == ConfSources::kReadOk;
}

}  // namespace

// The system file is tested only when the vendor file fails, so at most one file is accepted.
ConfFileLocator::ConfFileLocator()
    : m_nSource(Usable(kVendorPath)   ? kSourceVendor
                : Usable(kSystemPath) ? kSourceSystem
                                      : kSourceMemory) {}

ConfFileLocator& ConfFileLocator::Instance() {
    static ConfFileLocator locator;
    return locator;
}

std::string ConfFileLocator::GetDevicePath() const {
    switch (m_nSource) {
        case kSourceVendor:
            return kVendorPath;
        case kSourceSystem:
            return kSystemPath;
        default:
            return std::string();
    }
}

// Memory text counts as loaded even when empty. A chosen file that has since become unreadable
// gives false and an empty configuration, with no fallback to the next source.
bool ConfFileLocator::Load(CIniFile& ini) const {
    ZLOG_ENTER();
    if (IsMemory()) {
        ini.LoadFromString(GetMemoryText(), false);
        return true;
    }
    return ini.LoadFromFile(zplatform::ResolveDevicePath(GetDevicePath()), false);
}

}  // namespace OrvexFX
