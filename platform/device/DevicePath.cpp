// On a device, device paths are the paths.
#include "zplatform/DevicePath.h"

namespace zplatform {

std::string ResolveDevicePath(const std::string& devicePath) {
    return devicePath;
}

}  // namespace zplatform
