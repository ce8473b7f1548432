// IEffect on the binder side: each method converts its arguments to the
// core's types, lets the core decide, and converts the answer back. The
// parameters the framework reads back (Common, devices, mode, source) are
// returned exactly as it set them. Device build only.
#pragma once

#include <aidl/android/hardware/audio/effect/BnEffect.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "EffectCore.h"
#include "FmqQueues.h"

namespace zelmaidl {

class AidlEffect : public ::aidl::android::hardware::audio::effect::BnEffect {
  public:
    using IEffect = ::aidl::android::hardware::audio::effect::IEffect;
    using NdkParameter = ::aidl::android::hardware::audio::effect::Parameter;

    explicit AidlEffect(std::shared_ptr<EffectCore> core) : m_core(std::move(core)) {}
    const std::shared_ptr<EffectCore>& Core() const { return m_core; }

    ::ndk::ScopedAStatus open(const NdkParameter::Common& common,
                              const std::optional<NdkParameter::Specific>& specific,
                              IEffect::OpenEffectReturn* ret) override;
    ::ndk::ScopedAStatus close() override;
    ::ndk::ScopedAStatus getDescriptor(
        ::aidl::android::hardware::audio::effect::Descriptor* out) override;
    ::ndk::ScopedAStatus command(::aidl::android::hardware::audio::effect::CommandId id) override;
    ::ndk::ScopedAStatus getState(::aidl::android::hardware::audio::effect::State* out) override;
    ::ndk::ScopedAStatus setParameter(const NdkParameter& p) override;
    ::ndk::ScopedAStatus getParameter(const NdkParameter::Id& id, NdkParameter* out) override;
#if ZELM_AIDL_EFFECT_HAL_VERSION >= 2
    ::ndk::ScopedAStatus reopen(IEffect::OpenEffectReturn* ret) override;
#endif

  private:
    const std::shared_ptr<EffectCore> m_core;
    std::mutex m_lock;  // the values kept as set
    NdkParameter::Common m_common;
    std::vector<::aidl::android::media::audio::common::AudioDeviceDescription> m_devices;
    ::aidl::android::media::audio::common::AudioMode m_mode{};
    ::aidl::android::media::audio::common::AudioSource m_source{};
};

}  // namespace zelmaidl
