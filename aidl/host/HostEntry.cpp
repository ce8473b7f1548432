// The adapter library's entry points in a host build: the three functions
// the AIDL effect factory looks up, with the core's types where a device
// build has the platform's generated ones (aidl/device/). Host tools load
// the library with dlopen and call them by name, as the factory does.
#include <memory>

#include "AdapterFactory.h"
#include "LocalQueues.h"

namespace {

zelmaidl::AdapterFactory* Factory() {
    // One per process, over the legacy library beside this one; never
    // destroyed (instances may outlive static destruction order).
    static zelmaidl::AdapterFactory* factory = new zelmaidl::AdapterFactory(
        zelmaidl::HalVersion::V3,
        zelmaidl::LoadLegacyLibrary(
            zelmaidl::LegacyLibraryBeside(reinterpret_cast<const void*>(&Factory)).c_str()),
        [] { return std::unique_ptr<zelmaidl::EffectQueues>(new zelmaidl::LocalQueues()); });
    return factory;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t createEffect(
    const zelmaidl::Uuid* uuid, std::shared_ptr<zelmaidl::EffectCore>* out) {
    if (Factory()->Library() == nullptr)
        return static_cast<int32_t>(zelmaidl::Exception::UnsupportedOperation);
    return static_cast<int32_t>(Factory()->Create(uuid, out));
}

__attribute__((visibility("default"))) int32_t queryEffect(const zelmaidl::Uuid* uuid,
                                                           zelmaidl::Descriptor* out) {
    if (Factory()->Library() == nullptr)
        return static_cast<int32_t>(zelmaidl::Exception::UnsupportedOperation);
    return static_cast<int32_t>(Factory()->Query(uuid, out));
}

__attribute__((visibility("default"))) int32_t destroyEffect(
    const std::shared_ptr<zelmaidl::EffectCore>& effect) {
    return static_cast<int32_t>(Factory()->Destroy(effect));
}
}
