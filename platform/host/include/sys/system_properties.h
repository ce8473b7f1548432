// Host stand-in for the platform's system-property read. Values come from a
// store that tests and tools fill (zplatform/HostControl.h).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92

// Copies the value (at most PROP_VALUE_MAX bytes with the terminator) and
// returns its length; an unknown name gives "" and 0.
int __system_property_get(const char* name, char* value);

#ifdef __cplusplus
}
#endif
