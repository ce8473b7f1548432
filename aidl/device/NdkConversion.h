// The platform's generated AIDL types (NDK backend) to and from the core's
// own. Field for field, nothing decided here: every rule lives in the core,
// where host tests reach it. Device build only.
#pragma once

#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/hardware/audio/effect/VendorExtension.h>
#include <aidl/android/media/audio/common/AudioUuid.h>

#include <vector>

#include "AidlTypes.h"

namespace zelmaidl {
namespace ndk_types = ::aidl::android::hardware::audio::effect;
namespace media_types = ::aidl::android::media::audio::common;

Uuid FromNdk(const media_types::AudioUuid& u);
media_types::AudioUuid ToNdk(const Uuid& u);
ndk_types::Descriptor ToNdk(const Descriptor& d);

Common FromNdk(const ndk_types::Parameter::Common& c);
// False when the parameter has a kind the core does not model (it is then
// refused as an illegal argument).
bool FromNdk(const ndk_types::Parameter& p, Parameter& out);
bool FromNdk(const ndk_types::Parameter::Id& id, ParameterId& out);
// The DefaultExtension bytes of a vendor extension (empty when it holds
// none), and a vendor extension holding bytes.
std::vector<uint8_t> BytesOf(const ndk_types::VendorExtension& v);
ndk_types::VendorExtension VendorOf(std::vector<uint8_t> bytes);

ndk_types::State ToNdk(State s);

}  // namespace zelmaidl
