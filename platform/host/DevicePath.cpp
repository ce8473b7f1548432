// Device paths resolve under a host root directory, so that nothing on a host
// ever has to touch /vendor, /system or /data.
#include "zplatform/DevicePath.h"

#include <stdlib.h>

#include <mutex>

#include "zplatform/HostControl.h"

namespace {

struct RootState {
    std::mutex mutex;
    std::string root;
};

RootState& Root() {
    static RootState* state = [] {
        auto* s = new RootState;
        if (const char* env = getenv("ZELM_HOST_ROOT"))
            s->root = env;
        return s;
    }();
    return *state;
}

}  // namespace

namespace zplatform {

void SetHostRoot(const std::string& root) {
    RootState& state = Root();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.root = root;
    while (state.root.size() > 1 && state.root.back() == '/')
        state.root.pop_back();
}

std::string GetHostRoot() {
    RootState& state = Root();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.root;
}

std::string ResolveDevicePath(const std::string& devicePath) {
    std::string root = GetHostRoot();
    if (root.empty() || devicePath.empty() || devicePath[0] != '/')
        return devicePath;
    return root + devicePath;
}

}  // namespace zplatform
