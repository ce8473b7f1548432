#include "Shared/Utils/ConfFileLocator.h"

#include <sys/stat.h>

#include <mutex>

#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

namespace {

struct MemoryText {
    std::mutex mutex;
    std::string text;
};

// Never destroyed: the logger's loading thread may still read it while
// static objects are torn down at exit.
MemoryText& Memory() {
    static MemoryText* memory = new MemoryText;
    return *memory;
}

bool Exists(const char* devicePath) {
    struct stat st;
    return stat(zplatform::ResolveDevicePath(devicePath).c_str(), &st) == 0;
}

}  // namespace

ConfFileLocator::ConfFileLocator()
    : m_nSource(Exists(kVendorPath)   ? kSourceVendor
                : Exists(kSystemPath) ? kSourceSystem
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

bool ConfFileLocator::Load(CIniFile& ini) const {
    ZLOG_ENTER();
    if (IsMemory()) {
        ini.LoadFromString(GetMemoryText(), false);
        return true;
    }
    return ini.LoadFromFile(zplatform::ResolveDevicePath(GetDevicePath()), false);
}

std::string ConfFileLocator::GetMemoryText() {
    MemoryText& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    return memory.text;
}

size_t ConfFileLocator::GetMemoryTextSize() {
    MemoryText& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    return memory.text.size();
}

bool ConfFileLocator::AppendMemoryText(const void* data, size_t size) {
    if (size == 0)
        return true;
    if (data == nullptr)
        return false;
    MemoryText& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    if (size > kMaxMemoryTextSize - memory.text.size())
        return false;
    memory.text.append(static_cast<const char*>(data), size);
    return true;
}

void ConfFileLocator::ClearMemoryText() {
    MemoryText& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    memory.text.clear();
    memory.text.shrink_to_fit();
}

}  // namespace OrvexFX
