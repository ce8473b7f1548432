/*
 * Copies values between the platform's generated types and the core's, for AidlEffect and the
 * library's entry points. Incoming parameters and ids are dispatched on their union tag, and
 * nested configs, layouts, formats and devices go through the file-local FromNdk overloads. Most
 * enums cross by numeric cast, so both sides must keep the same numbers; device types go through a
 * table instead. Input with no counterpart is mostly mapped to a marker such as Invalid, Other or
 * OtherSpecific, which leaves the refusal to the core. The functions share no mutable state.
 */
#include "NdkConversion.h"

#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/VendorExtension.h>

#include <optional>

namespace zelmaidl {

namespace {

using media_types::AudioChannelLayout;
using media_types::AudioDeviceDescription;
using media_types::AudioDeviceType;
using media_types::AudioFormatDescription;
using media_types::AudioFormatType;
using media_types::PcmType;
using ndk_types::DefaultExtension;
using NdkFlags = ndk_types::Flags;
using NdkParameter = ndk_types::Parameter;
using ndk_types::VendorExtension;

// The mask bits are copied as they are, and Kind records how to read them, since the same number
// means different channels as a layout mask and as an index mask. Any other tag becomes Invalid
// with mask 0, kept distinct from None.
ChannelLayout FromNdk(const AudioChannelLayout& l) {
    switch (l.getTag()) {
        case AudioChannelLayout::layoutMask:
            return {ChannelLayout::Kind::LayoutMask, l.get<AudioChannelLayout::layoutMask>()};
        case AudioChannelLayout::indexMask:
            return {ChannelLayout::Kind::IndexMask, l.get<AudioChannelLayout::indexMask>()};
        case AudioChannelLayout::none:
            return {ChannelLayout::Kind::None, 0};
        default:
            return {ChannelLayout::Kind::Invalid, 0};
    }
}

FormatDescription FromNdk(const AudioFormatDescription& f) {
    FormatDescription d;
    d.type = f.type == AudioFormatType::PCM ? FormatDescription::Type::Pcm
                                            : FormatDescription::Type::Default;
    // Copied whatever the type is, so pcm has meaning only when type is Pcm. The cast needs equal
    // numbering in both enums.
    d.pcm = static_cast<FormatDescription::Pcm>(static_cast<int8_t>(f.pcm));
    d.encoding = f.encoding;
    // A type that is neither PCM nor DEFAULT has also become Type::Default above. Overwriting the
    // encoding keeps it from passing for a real default description.
    if (f.type != AudioFormatType::PCM && f.type != AudioFormatType::DEFAULT)
        d.encoding = "?";  // no PCM: never float
    return d;
}

// Flattens the platform's nesting: rate, mask and format come from base, the frame count from the
// outer config. Nothing else in the config reaches the core.
AudioConfig FromNdk(const media_types::AudioConfig& c) {
    AudioConfig a;
    a.sampleRate = c.base.sampleRate;
    a.channelMask = FromNdk(c.base.channelMask);
    a.format = FromNdk(c.base.format);
    a.frameCount = c.frameCount;
    return a;
}

struct DeviceName {
    AudioDeviceType ndk;
    DeviceType core;
};
// Pairs enumerators by name, so the numbers of the two enums need not agree. A device type the
// core should tell apart needs a row here; without one it arrives as Other.
const DeviceName kDeviceNames[] = {
    {AudioDeviceType::NONE, DeviceType::None},
    {AudioDeviceType::IN_DEFAULT, DeviceType::InDefault},
    {AudioDeviceType::IN_ACCESSORY, DeviceType::InAccessory},
    {AudioDeviceType::IN_DEVICE, DeviceType::InDevice},
    {AudioDeviceType::IN_ECHO_REFERENCE, DeviceType::InEchoReference},
    {AudioDeviceType::IN_FM_TUNER, DeviceType::InFmTuner},
    {AudioDeviceType::IN_HEADSET, DeviceType::InHeadset},
    {AudioDeviceType::IN_MICROPHONE, DeviceType::InMicrophone},
    {AudioDeviceType::IN_MICROPHONE_BACK, DeviceType::InMicrophoneBack},
    {AudioDeviceType::IN_SUBMIX, DeviceType::InSubmix},
    {AudioDeviceType::IN_TELEPHONY_RX, DeviceType::InTelephonyRx},
    {AudioDeviceType::IN_DOCK, DeviceType::InDock},
    {AudioDeviceType::OUT_DEFAULT, DeviceType::OutDefault},
    {AudioDeviceType::OUT_ACCESSORY, DeviceType::OutAccessory},
    {AudioDeviceType::OUT_CARKIT, DeviceType::OutCarkit},
    {AudioDeviceType::OUT_DEVICE, DeviceType::OutDevice},
    {AudioDeviceType::OUT_FM, DeviceType::OutFm},
    {AudioDeviceType::OUT_HEADPHONE, DeviceType::OutHeadphone},
    {AudioDeviceType::OUT_HEADSET, DeviceType::OutHeadset},
    {AudioDeviceType::OUT_LINE_AUX, DeviceType::OutLineAux},
    {AudioDeviceType::OUT_SPEAKER, DeviceType::OutSpeaker},
    {AudioDeviceType::OUT_SPEAKER_EARPIECE, DeviceType::OutSpeakerEarpiece},
    {AudioDeviceType::OUT_SPEAKER_SAFE, DeviceType::OutSpeakerSafe},
    {AudioDeviceType::OUT_SUBMIX, DeviceType::OutSubmix},
    {AudioDeviceType::OUT_DOCK, DeviceType::OutDock},
};

// A linear search in which the first match wins. An unlisted type still keeps its connection
// string, so an unknown device is passed on rather than dropped.
DeviceDescription FromNdk(const AudioDeviceDescription& d) {
    for (const DeviceName& n : kDeviceNames)
        if (n.ndk == d.type)
            return {n.core, d.connection};
    return {DeviceType::Other, d.connection};
}

}  // namespace

// A holder with a parcelable of another type, an empty holder and an extension with zero bytes all
// give an empty vector; callers cannot tell them apart.
std::vector<uint8_t> BytesOf(const ndk_types::VendorExtension& v) {
    std::optional<DefaultExtension> ext;
    if (v.extension.getParcelable(&ext) != STATUS_OK || !ext)
        return {};
    return ext->bytes;
}

// The reverse of BytesOf. The bytes are taken by value so that a caller finished with its buffer
// can move it in, as AidlEffect::getParameter does.
ndk_types::VendorExtension VendorOf(std::vector<uint8_t> bytes) {
    VendorExtension v;
    DefaultExtension ext;
    ext.bytes = std::move(bytes);
    v.extension.setParcelable(ext);
    return v;
}

// AIDL has no unsigned integers, so the fields arrive signed and are cast back: a timeLow of -1
// becomes 0xFFFFFFFF. The 16-bit fields keep only their low half, so 0x12345 would become 0x2345.
Uuid FromNdk(const media_types::AudioUuid& u) {
    Uuid c;
    c.timeLow = static_cast<uint32_t>(u.timeLow);
    c.timeMid = static_cast<uint16_t>(u.timeMid);
    c.timeHiAndVersion = static_cast<uint16_t>(u.timeHiAndVersion);
    c.clockSeq = static_cast<uint16_t>(u.clockSeq);
    // The platform's node is a vector of any length, so both sizes bound the loop: extra bytes are
    // ignored, and missing ones leave the core's node as it was initialised.
    for (size_t i = 0; i < c.node.size() && i < u.node.size(); ++i)
        c.node[i] = u.node[i];
    return c;
}

media_types::AudioUuid ToNdk(const Uuid& c) {
    media_types::AudioUuid u;
    // A value of 0x80000000 or more turns negative here, and FromNdk restores it. The narrower
    // fields fit without a cast.
    u.timeLow = static_cast<int32_t>(c.timeLow);
    u.timeMid = c.timeMid;
    u.timeHiAndVersion = c.timeHiAndVersion;
    u.clockSeq = c.clockSeq;
    u.node.assign(c.node.begin(), c.node.end());
    return u;
}

// The flag enums are cast by number, so the core's type, insert, volume and accelerator values
// must match the platform's. A field not assigned here keeps its generated default.
ndk_types::Descriptor ToNdk(const Descriptor& d) {
    ndk_types::Descriptor n;
    n.common.id.type = ToNdk(d.type);
    n.common.id.uuid = ToNdk(d.uuid);
    n.common.flags.type = static_cast<NdkFlags::Type>(d.flags.type);
    n.common.flags.insert = static_cast<NdkFlags::Insert>(d.flags.insert);
    n.common.flags.volume = static_cast<NdkFlags::Volume>(d.flags.volume);
    n.common.flags.hwAcceleratorMode =
        static_cast<NdkFlags::HardwareAccelerator>(d.flags.hwAcceleratorMode);
    n.common.flags.offloadIndication = d.flags.offloadIndication;
    n.common.flags.deviceIndication = d.flags.deviceIndication;
    n.common.flags.audioModeIndication = d.flags.audioModeIndication;
    n.common.flags.audioSourceIndication = d.flags.audioSourceIndication;
    n.common.flags.bypass = d.flags.bypass;
    n.common.cpuLoad = d.cpuLoad;
    n.common.memoryUsage = d.memoryUsage;
    n.common.name = d.name;
    n.common.implementor = d.implementor;
    return n;
}

Common FromNdk(const ndk_types::Parameter::Common& c) {
    Common a;
    a.session = c.session;
    a.ioHandle = c.ioHandle;
    a.input = FromNdk(c.input);
    a.output = FromNdk(c.output);
    return a;
}

bool FromNdk(const ndk_types::Parameter& p, zelmaidl::Parameter& out) {
    // Start from a fresh value: the device list below is appended to, so a reused out would
    // otherwise keep its earlier devices.
    out = zelmaidl::Parameter{};
    switch (p.getTag()) {
        case NdkParameter::common:
            out.tag = ParameterTag::Common;
            out.common = FromNdk(p.get<NdkParameter::common>());
            return true;
        case NdkParameter::deviceDescription:
            out.tag = ParameterTag::DeviceDescription;
            for (const AudioDeviceDescription& d : p.get<NdkParameter::deviceDescription>())
                out.devices.push_back(FromNdk(d));
            return true;
        case NdkParameter::mode:
            out.tag = ParameterTag::Mode;
            out.mode = static_cast<int32_t>(p.get<NdkParameter::mode>());
            return true;
        case NdkParameter::source:
            out.tag = ParameterTag::Source;
            out.source = static_cast<int32_t>(p.get<NdkParameter::source>());
            return true;
        case NdkParameter::offload:
            out.tag = ParameterTag::Offload;
            out.offload = p.get<NdkParameter::offload>();
            return true;
        case NdkParameter::volumeStereo:
            out.tag = ParameterTag::VolumeStereo;
            out.volume = {p.get<NdkParameter::volumeStereo>().left,
                          p.get<NdkParameter::volumeStereo>().right};
            return true;
        case NdkParameter::specific: {
            out.tag = ParameterTag::Specific;
            const NdkParameter::Specific& s = p.get<NdkParameter::specific>();
            // A specific parameter of another effect type still converts successfully, with the
            // flag false and no bytes, so the core is the one to answer it.
            out.specificIsVendor = s.getTag() == NdkParameter::Specific::vendorEffect;
            if (out.specificIsVendor)
                out.vendorBytes = BytesOf(s.get<NdkParameter::Specific::vendorEffect>());
            return true;
        }
        default:
            return false;  // metadata: never sent; refused
    }
}

// Every branch returns true. A vendor id carries its request bytes, a common id only the tag being
// asked for, and anything else becomes OtherSpecific.
bool FromNdk(const ndk_types::Parameter::Id& id, ParameterId& out) {
    switch (id.getTag()) {
        case NdkParameter::Id::vendorEffectTag:
            out = ParameterId::Vendor(BytesOf(id.get<NdkParameter::Id::vendorEffectTag>()));
            return true;
        case NdkParameter::Id::commonTag:
            // The id names a member of the platform's Parameter union by number, so ParameterTag
            // must number its values in the same order as that union.
            out = ParameterId::Tag(static_cast<ParameterTag>(
                static_cast<int32_t>(id.get<NdkParameter::Id::commonTag>())));
            return true;
        default:
            out = ParameterId{};
            out.kind = ParameterId::Kind::OtherSpecific;
            return true;
    }
}

// Goes through int8_t, so the core's states must have the platform's numbers and fit in a signed
// byte.
ndk_types::State ToNdk(State s) {
    return static_cast<ndk_types::State>(static_cast<int8_t>(s));
}

}  // namespace zelmaidl
