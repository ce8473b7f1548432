// The system-property reads of bionic's C library, API level 26 and up.
// Under bionic its own header declares them; elsewhere (a device-form build
// with a Debian toolchain, which has no bionic headers) these declarations
// mirror bionic's <sys/system_properties.h>, and the link goes against a
// stub of bionic's libc.so (platform/device/stubs/).
#pragma once

#if defined(__BIONIC__)
#include <sys/system_properties.h>
#else
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Mirrors <sys/system_properties.h>: an opaque property record.
typedef struct prop_info prop_info;

// Mirrors <sys/system_properties.h>: the record of a property, null when it
// is not set.
const prop_info* __system_property_find(const char* name);

// Mirrors <sys/system_properties.h> (API 26): calls `callback` with the
// property's name, value (of any length), and serial number, consistently.
void __system_property_read_callback(const prop_info* info,
                                     void (*callback)(void* cookie, const char* name,
                                                      const char* value, uint32_t serial),
                                     void* cookie);

#ifdef __cplusplus
}
#endif
#endif
