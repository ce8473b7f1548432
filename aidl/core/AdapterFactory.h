// The three entry points the AIDL effect factory calls, in the core's
// types: queryEffect, createEffect and destroyEffect over the effects of one
// legacy library record. The device glue and the host library wrap one
// process-wide instance; tests make their own, one per HAL version.
#pragma once

#include <hardware/audio_effect.h>

#include <memory>
#include <mutex>
#include <vector>

#include "AidlTypes.h"
#include "EffectCore.h"

namespace zelmaidl {

class AdapterFactory {
  public:
    AdapterFactory(HalVersion version, const audio_effect_library_t* library,
                   EffectCore::QueueMaker makeQueues);

    // The descriptor of an effect the library offers; an unknown, zero or
    // null uuid is an illegal argument.
    Exception Query(const Uuid* uuid, Descriptor* out) const;
    // A new instance in INIT; the factory remembers it (weakly) so that
    // destroy can tell its own from others.
    Exception Create(const Uuid* uuid, std::shared_ptr<EffectCore>* out);
    // V1 and V2: only an instance in INIT; V3: any state (RESET, then close).
    // An instance this factory did not make is an illegal argument.
    Exception Destroy(const std::shared_ptr<EffectCore>& effect);

    HalVersion Version() const { return m_version; }
    const audio_effect_library_t* Library() const { return m_library; }
    // Instances made and not destroyed (and still alive).
    size_t LiveInstances();

  private:
    const HalVersion m_version;
    const audio_effect_library_t* const m_library;
    const EffectCore::QueueMaker m_makeQueues;
    std::mutex m_lock;
    std::vector<std::weak_ptr<EffectCore>> m_instances;
};

// The legacy library record next to a file (the adapter's own path), loaded
// the way the legacy framework loads it: dlopen, "AELI", the tag and major
// version checked. Null when it does not load or does not check out.
const audio_effect_library_t* LoadLegacyLibrary(const char* path);
// The legacy library's file name, beside the adapter.
constexpr const char kLegacyLibraryName[] = "libzelmeffect-cembedded.so";
// The path of the legacy library beside the shared object that holds
// `address` (the adapter's own code); empty when it cannot be found.
std::string LegacyLibraryBeside(const void* address);

}  // namespace zelmaidl
