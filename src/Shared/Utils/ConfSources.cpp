#include "Shared/Utils/ConfSources.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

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

// Opens the file for reading without blocking and checks what it is. On
// kReadOk, fd is open (the caller closes it).
ConfSources::ReadResult OpenChecked(const std::string& path, int& fd) {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return ConfSources::kReadCannotOpen;
    struct stat st;
    ConfSources::ReadResult result = ConfSources::kReadOk;
    if (fstat(fd, &st) != 0)
        result = ConfSources::kReadFailed;
    else if (!S_ISREG(st.st_mode))
        result = ConfSources::kReadNotRegular;
    else if (static_cast<unsigned long long>(st.st_size) > ConfSources::kMaxTextSize)
        result = ConfSources::kReadTooLarge;
    if (result != ConfSources::kReadOk) {
        close(fd);
        fd = -1;
    }
    return result;
}

}  // namespace

ConfSources::ReadResult ConfSources::ReadFile(const std::string& path, std::string& text) {
    text.clear();
    int fd = -1;
    ReadResult result = OpenChecked(path, fd);
    if (result != kReadOk)
        return result;
    // Read to the end rather than trusting the size taken before: the file
    // may grow meanwhile, so the cap is enforced on what is read.
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result = kReadFailed;
            break;
        }
        if (n == 0)
            break;
        if (static_cast<size_t>(n) > kMaxTextSize - text.size()) {
            result = kReadTooLarge;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (result != kReadOk)
        text.clear();
    return result;
}

ConfSources::ReadResult ConfSources::CheckFile(const std::string& path) {
    int fd = -1;
    ReadResult result = OpenChecked(path, fd);
    if (fd >= 0)
        close(fd);
    return result;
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
    std::lock_guard<std::mutex> lock(memory.mutex);
    return memory.text;
}

size_t ConfSources::GetMemoryTextSize() {
    MemoryText& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    return memory.text.size();
}

bool ConfSources::AppendMemoryText(const void* data, size_t size) {
    if (size == 0)
        return true;
    if (data == nullptr)
        return false;
    MemoryText& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    if (size > kMaxTextSize - memory.text.size())
        return false;
    memory.text.append(static_cast<const char*>(data), size);
    return true;
}

void ConfSources::ClearMemoryText() {
    MemoryText& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    memory.text.clear();
    memory.text.shrink_to_fit();
}

}  // namespace OrvexFX
