// System properties, read whole: a read-only property ("ro.*") may be longer
// than the 92 bytes of the platform's fixed-size read.
#pragma once

#include <string>

namespace zplatform {

// The property's value; "" when it is not set (or `name` is null).
std::string GetProperty(const char* name);

}  // namespace zplatform
