// Absolute device paths ("/vendor/etc/...", "/data/misc/...") as this process
// must open them. On a device the root is empty and paths stay as they are;
// on a host they resolve under a root directory chosen by the caller.
#pragma once

#include <string>

namespace zplatform {

std::string ResolveDevicePath(const std::string& devicePath);

}  // namespace zplatform
