// The built effect library as the framework opens it: dlopen, then its
// record AELI (the benchmarks that speak only the library's entry).
#pragma once

#include <dlfcn.h>
#include <hardware/audio_effect.h>

#include <cstdio>
#include <cstdlib>

namespace zelm_bench {

// The main effect's type uuid.
constexpr effect_uuid_t kMainEffectUuid = {
    0x5b7e2d91, 0xc4a3, 0x4f68, 0xa1d9, {0x62, 0xf0, 0xe8, 0xb3, 0xc5, 0xa7}};

inline audio_effect_library_t* LoadEffectLibrary() {
    void* lib = dlopen(ZELM_EFFECT_LIBRARY, RTLD_NOW);
    if (lib == nullptr) {
        std::fprintf(stderr, "cannot load: %s\n", dlerror());
        std::abort();
    }
    return static_cast<audio_effect_library_t*>(dlsym(lib, "AELI"));
}

}  // namespace zelm_bench
