#include "Shared/Utils/ConfSources.h"

#include <mutex>

#include "Shared/Utils/Helpers.h"
#include "Shared/Utils/LoadedFiles.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

namespace {

struct MemoryText {
    ZelmMutex mutex;
    std::string text ZELM_GUARDED_BY(mutex);
};

// Never destroyed: the logger's loading thread may still read it while
// static objects are torn down at exit.
MemoryText& Memory() {
    static MemoryText* memory = new MemoryText;
    return *memory;
}

ConfSources::ReadResult FromStatus(FileReadStatus status) {
    switch (status) {
        case FileReadStatus::kOk:
            return ConfSources::kReadOk;
        case FileReadStatus::kOpenFailed:
            return ConfSources::kReadCannotOpen;
        case FileReadStatus::kNotRegular:
            return ConfSources::kReadNotRegular;
        case FileReadStatus::kTooLarge:
            return ConfSources::kReadTooLarge;
        case FileReadStatus::kReadFailed:
            break;
    }
    // Reached by kReadFailed and by a status outside the listed cases, so an unknown status counts
    // as a failure.
    return ConfSources::kReadFailed;
}

}  // namespace

// Every configuration file read or chosen is noted: no log goes into it.
ConfSources::ReadResult ConfSources::ReadFile(const std::string& path, std::string& text) {
    // ReadWholeFile writes its output only on success, so without this a failed read would leave
    // the caller's old text in place.
    text.clear();
    FileIdentity identity;
    const FileReadStatus status = ReadWholeFile(path, kMaxTextSize, text, identity);
    if (status == FileReadStatus::kOk)
        LoadedFiles::Note(identity, LoadedFiles::kConfiguration);
    return FromStatus(status);
}

ConfSources::ReadResult ConfSources::CheckFile(const std::string& path) {
    FileIdentity identity;
    const FileReadStatus status = CheckWholeFile(path, kMaxTextSize, identity);
    // CheckWholeFile fills the identity only on kOk; after another status there is nothing to
    // note.
    if (status == FileReadStatus::kOk)
        LoadedFiles::Note(identity, LoadedFiles::kConfiguration);
    return FromStatus(status);
}

const char* ConfSources::Describe(ReadResult result) {
    switch (result) {
        case kReadOk:
            return "ok";
        case kReadCannotOpen:
            return "cannot be opened";
        case kReadNotRegular:
            return "not a regular file";
        case kReadTooLarge:
            return "larger than the configuration size limit";
        default:
            return "read failed";
    }
}

std::string ConfSources::GetMemoryText() {
    MemoryText& memory = Memory();
    ZelmLock lock(memory.mutex);
    return memory.text;
}

size_t ConfSources::GetMemoryTextSize() {
    MemoryText& memory = Memory();
    ZelmLock lock(memory.mutex);
    return memory.text.size();
}

bool ConfSources::AppendMemoryText(const void* data, size_t size) {
    if (size == 0)
        return true;
    if (data == nullptr)
        return false;
    MemoryText& memory = Memory();
    ZelmLock lock(memory.mutex);
    if (size > kMaxTextSize - memory.text.size())
        return false;
    memory.text.append(static_cast<const char*>(data), size);
    return true;
}

void ConfSources::ClearMemoryText() {
    MemoryText& memory = Memory();
    ZelmLock lock(memory.mutex);
    memory.text.clear();
    memory.text.shrink_to_fit();
}

}  // namespace OrvexFX
