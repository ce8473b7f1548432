// System properties on a device: bionic's property area. The value is read
// through the callback, which gives it whole: a read-only property may be
// longer than the fixed-size read's 92 bytes (that read answers such a
// property with an error text instead of its value).
#include "zplatform/Properties.h"

#include <stdint.h>

#include "BionicProperties.h"

namespace zplatform {

namespace {

void CopyValue(void* cookie, const char* /*name*/, const char* value, uint32_t /*serial*/) {
    if (value != nullptr)
        static_cast<std::string*>(cookie)->assign(value);
}

}  // namespace

std::string GetProperty(const char* name) {
    std::string value;
    if (name == nullptr)
        return value;
    const prop_info* info = __system_property_find(name);
    if (info != nullptr)
        __system_property_read_callback(info, CopyValue, &value);
    return value;
}

}  // namespace zplatform
