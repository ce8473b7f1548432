// The adapter library's entry points in a device build: the three
// functions the AIDL effect factory looks up by name, with C linkage and the
// platform's generated types. One factory per process over the effect
// library beside this one; instances are the factory's to destroy.
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/media/audio/common/AudioUuid.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "AdapterFactory.h"
#include "AidlEffect.h"
#include "FmqQueues.h"
#include "NdkConversion.h"

namespace {

using ::aidl::android::hardware::audio::effect::Descriptor;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::media::audio::common::AudioUuid;

static_assert(ZELM_AIDL_EFFECT_HAL_VERSION >= 1 && ZELM_AIDL_EFFECT_HAL_VERSION <= 3,
              "the effect HAL version the adapter is built for (Android.bp)");

// Built on first use, once even with concurrent callers, and never deleted, so no destructor runs
// at process exit. The address of this function lies inside this library, which is how the effect
// library beside it is located. The load is tried once: if it leaves Library() null, create and
// query keep answering EX_UNSUPPORTED_OPERATION.
zelmaidl::AdapterFactory* Factory() {
    static zelmaidl::AdapterFactory* factory = new zelmaidl::AdapterFactory(
        static_cast<zelmaidl::HalVersion>(ZELM_AIDL_EFFECT_HAL_VERSION),
        zelmaidl::LoadLegacyLibrary(
            zelmaidl::LegacyLibraryBeside(reinterpret_cast<const void*>(&Factory)).c_str()),
        []() -> std::unique_ptr<zelmaidl::EffectQueues> {
            // The queues must be FmqQueues, because AidlEffect casts them back to that type to
            // describe them. Invalid ones are turned away here: without an event flag, Wait would
            // return 0 at once instead of sleeping.
            std::unique_ptr<zelmaidl::FmqQueues> q(new (std::nothrow) zelmaidl::FmqQueues());
            if (!q || !q->Valid())
                return nullptr;
            return q;
        });
    return factory;
}

// The binder objects handed out, so that destroy knows its own.
std::mutex g_lock;
// Weak, so that the list does not prolong an effect's life; guarded by g_lock.
std::vector<std::weak_ptr<zelmaidl::AidlEffect>> g_effects;

binder_exception_t Code(zelmaidl::Exception e) {
    return static_cast<binder_exception_t>(e);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) binder_exception_t createEffect(
    const AudioUuid* uuid, std::shared_ptr<IEffect>* out) {
    if (uuid == nullptr || out == nullptr)
        return EX_ILLEGAL_ARGUMENT;
    if (Factory()->Library() == nullptr)
        return EX_UNSUPPORTED_OPERATION;
    const zelmaidl::Uuid u = zelmaidl::FromNdk(*uuid);
    std::shared_ptr<zelmaidl::EffectCore> core;
    const zelmaidl::Exception e = Factory()->Create(&u, &core);
    if (e != zelmaidl::Exception::None)
        return Code(e);
    auto effect = ::ndk::SharedRefBase::make<zelmaidl::AidlEffect>(core);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Expired entries are swept on each successful create, which keeps the list from growing
        // with every effect ever made: with A gone and B alive, it holds B and then the new
        // effect.
        g_effects.erase(std::remove_if(g_effects.begin(), g_effects.end(),
                                       [](const auto& w) { return w.expired(); }),
                        g_effects.end());
        g_effects.push_back(effect);
    }
    *out = effect;
    return EX_NONE;
}

__attribute__((visibility("default"))) binder_exception_t queryEffect(const AudioUuid* uuid,
                                                                      Descriptor* out) {
    if (uuid == nullptr || out == nullptr)
        return EX_ILLEGAL_ARGUMENT;
    if (Factory()->Library() == nullptr)
        return EX_UNSUPPORTED_OPERATION;
    const zelmaidl::Uuid u = zelmaidl::FromNdk(*uuid);
    zelmaidl::Descriptor d;
    const zelmaidl::Exception e = Factory()->Query(&u, &d);
    // The caller's descriptor is written on success only.
    if (e == zelmaidl::Exception::None)
        *out = zelmaidl::ToNdk(d);
    return Code(e);
}

__attribute__((visibility("default"))) binder_exception_t destroyEffect(
    const std::shared_ptr<IEffect>& instance) {
    // The strong reference taken in the loop keeps the effect alive after g_lock is released, so
    // Destroy runs without blocking other creates or lookups. A null instance, or one not made
    // here, matches nothing and is refused.
    std::shared_ptr<zelmaidl::AidlEffect> effect;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (const auto& w : g_effects) {
            std::shared_ptr<zelmaidl::AidlEffect> e = w.lock();
            if (e && instance && e.get() == instance.get())
                effect = e;
        }
    }
    if (!effect)
        return EX_ILLEGAL_ARGUMENT;
    return Code(Factory()->Destroy(effect->Core()));
}
}
