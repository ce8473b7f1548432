/*
 * Runs each binder call through the EffectCore first and acts on its answer afterwards. Next to
 * the core it keeps platform-typed copies of four values: a successful open resets them,
 * setParameter replaces one once the core has accepted it, and getParameter picks one by the tag
 * the core returns. m_lock guards these copies and is taken only after the core has answered, so
 * it is not held while the core opens, sets or gets. Queue descriptors go out through open and
 * reopen, which rely on the core's queues being FmqQueues.
 */
#include "AidlEffect.h"

#include "NdkConversion.h"

namespace zelmaidl {

namespace {

::ndk::ScopedAStatus Answer(Exception e) {
    if (e == Exception::None)
        return ::ndk::ScopedAStatus::ok();
    // The cast carries the number over unchanged, so the core's Exception values have to equal the
    // binder exception codes.
    return ::ndk::ScopedAStatus::fromExceptionCode(static_cast<binder_exception_t>(e));
}

}  // namespace

::ndk::ScopedAStatus AidlEffect::open(const NdkParameter::Common& common,
                                      const std::optional<NdkParameter::Specific>&,
                                      IEffect::OpenEffectReturn* ret) {
    // Read before Open, because a successful Open can itself take the core out of Init and hide
    // whether this call was the one that opened it.
    const bool wasOpen = m_core->GetState() != State::Init;
    const Exception e = m_core->Open(FromNdk(common));
    // Only the call that really opens the effect resets the kept values and fills ret. A
    // successful open of an effect already open leaves both alone, so parameters set since the
    // first open survive.
    if (e == Exception::None && !wasOpen) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_common = common;
        m_devices.clear();
        m_mode = {};
        m_source = {};
        static_cast<FmqQueues*>(m_core->Queues())->Describe(ret);
    }
    return Answer(e);
}

::ndk::ScopedAStatus AidlEffect::close() {
    return Answer(m_core->Close());
}

::ndk::ScopedAStatus AidlEffect::getDescriptor(
    ::aidl::android::hardware::audio::effect::Descriptor* out) {
    if (out == nullptr)
        return Answer(Exception::NullPointer);
    *out = ToNdk(m_core->GetDescriptor());
    return Answer(Exception::None);
}

::ndk::ScopedAStatus AidlEffect::command(::aidl::android::hardware::audio::effect::CommandId id) {
    return Answer(m_core->Command(static_cast<int32_t>(id)));
}

::ndk::ScopedAStatus AidlEffect::getState(::aidl::android::hardware::audio::effect::State* out) {
    if (out == nullptr)
        return Answer(Exception::NullPointer);
    *out = ToNdk(m_core->GetState());
    return Answer(Exception::None);
}

::ndk::ScopedAStatus AidlEffect::setParameter(const NdkParameter& p) {
    Parameter core;
    if (!FromNdk(p, core))
        return Answer(Exception::IllegalArgument);
    const Exception e = m_core->SetParameter(core);
    // Keep the value only after the core took it; otherwise getParameter could hand back something
    // that was refused.
    if (e == Exception::None) {
        std::lock_guard<std::mutex> lock(m_lock);
        switch (p.getTag()) {
            case NdkParameter::common:
                m_common = p.get<NdkParameter::common>();
                break;
            case NdkParameter::deviceDescription:
                m_devices = p.get<NdkParameter::deviceDescription>();
                break;
            case NdkParameter::mode:
                m_mode = p.get<NdkParameter::mode>();
                break;
            case NdkParameter::source:
                m_source = p.get<NdkParameter::source>();
                break;
            // Offload, stereo volume and specific parameters have no copy here; for the last two,
            // getParameter builds its answer from the core's value.
            default:
                break;
        }
    }
    return Answer(e);
}

::ndk::ScopedAStatus AidlEffect::getParameter(const NdkParameter::Id& id, NdkParameter* out) {
    if (out == nullptr)
        return Answer(Exception::NullPointer);
    ParameterId coreId;
    // The result needs no test, since this overload returns true in every branch; an id that is
    // neither vendor nor common arrives as OtherSpecific for the core to judge.
    FromNdk(id, coreId);
    Parameter value;
    const Exception e = m_core->GetParameter(coreId, value);
    if (e != Exception::None)
        return Answer(e);
    std::lock_guard<std::mutex> lock(m_lock);
    // The core's tag selects the answer. For the four kept kinds, its converted value is dropped
    // in favour of the platform original.
    switch (value.tag) {
        case ParameterTag::Common:
            *out = NdkParameter::make<NdkParameter::common>(m_common);
            break;
        case ParameterTag::DeviceDescription:
            *out = NdkParameter::make<NdkParameter::deviceDescription>(m_devices);
            break;
        case ParameterTag::Mode:
            *out = NdkParameter::make<NdkParameter::mode>(m_mode);
            break;
        case ParameterTag::Source:
            *out = NdkParameter::make<NdkParameter::source>(m_source);
            break;
        case ParameterTag::VolumeStereo:
            *out = NdkParameter::make<NdkParameter::volumeStereo>(
                NdkParameter::VolumeStereo{value.volume.left, value.volume.right});
            break;
        case ParameterTag::Specific:
            *out = NdkParameter::make<NdkParameter::specific>(
                NdkParameter::Specific::make<NdkParameter::Specific::vendorEffect>(
                    VendorOf(std::move(value.vendorBytes))));
            break;
        default:
            return Answer(Exception::IllegalArgument);
    }
    return Answer(Exception::None);
}

#if ZELM_AIDL_EFFECT_HAL_VERSION >= 2
::ndk::ScopedAStatus AidlEffect::reopen(IEffect::OpenEffectReturn* ret) {
    const Exception e = m_core->Reopen();
    if (e == Exception::None)
        static_cast<FmqQueues*>(m_core->Queues())->Describe(ret);
    return Answer(e);
}
#endif

}  // namespace zelmaidl
