// Link-time stand-in for what the device form takes from bionic's libc.so
// and glibc lacks (a Debian toolchain): the property reads, as
// BionicProperties.h declares them. Its soname is bionic's, libc.so. Never
// loaded: on a device bionic answers.
#include "BionicProperties.h"

const prop_info* __system_property_find(const char*) {
    return nullptr;
}

void __system_property_read_callback(const prop_info*,
                                     void (*)(void*, const char*, const char*, uint32_t), void*) {}
