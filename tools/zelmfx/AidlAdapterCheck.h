// The AIDL adapter library as the AIDL effect factory uses it, for the
// effect configuration check: dlopen, its three functions by name, each
// effect described and run through it (the host build's entry points take
// the adapter core's types).
#pragma once

#include <hardware/audio_effect.h>

#include <string>

namespace zelmfx {

class AidlAdapterCheck {
  public:
    AidlAdapterCheck() = default;
    AidlAdapterCheck(const AidlAdapterCheck&) = delete;
    AidlAdapterCheck& operator=(const AidlAdapterCheck&) = delete;

    // Loads the library; false with the functions it lacks (or why it does
    // not load) in `missing`.
    bool Open(const std::string& path, std::string& missing);
    // queryEffect, as the legacy descriptor the framework converts it to;
    // the binder exception code (0: found).
    int32_t Describe(const effect_uuid_t& uuid, effect_descriptor_t& out) const;
    // createEffect, open (48 kHz stereo float, 256 frames), START, one block
    // through its queues with its Status, STOP, close, destroyEffect. Empty
    // when every step did what the framework expects; else the first that
    // did not.
    std::string Exercise(const effect_uuid_t& uuid) const;

  private:
    void* m_handle = nullptr;
    void* m_create = nullptr;
    void* m_query = nullptr;
    void* m_destroy = nullptr;
};

}  // namespace zelmfx
