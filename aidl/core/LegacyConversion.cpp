#include "LegacyConversion.h"

#include <cmath>
#include <cstring>
#include <string>

namespace zelmaidl {

namespace {

// Legacy input channel bits (left 0x4, right 0x8, front 0x10) for the
// streams of a pre-processing effect.
constexpr uint32_t kLegacyInMono = 0x10;
constexpr uint32_t kLegacyInStereo = 0xC;
// Bounds on a block: the largest frame count, channel count and rate the
// adapter sizes queues for (the framework's blocks are far smaller).
constexpr int64_t kMaxFrameCount = 1 << 16;
constexpr uint32_t kMaxChannels = 8;
constexpr int32_t kMaxSampleRate = 384000;

std::string Bounded(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

struct DeviceEntry {
    DeviceType type;
    const char* connection;  // "" where the type has none
    uint32_t legacy;
};

const DeviceEntry kDevices[] = {
    {DeviceType::OutSpeakerEarpiece, "", AUDIO_DEVICE_OUT_EARPIECE},
    {DeviceType::OutSpeaker, "", AUDIO_DEVICE_OUT_SPEAKER},
    {DeviceType::OutHeadset, connection::kAnalog, AUDIO_DEVICE_OUT_WIRED_HEADSET},
    {DeviceType::OutHeadphone, connection::kAnalog, AUDIO_DEVICE_OUT_WIRED_HEADPHONE},
    {DeviceType::OutDevice, connection::kBtSco, AUDIO_DEVICE_OUT_BLUETOOTH_SCO},
    {DeviceType::OutHeadset, connection::kBtSco, AUDIO_DEVICE_OUT_BLUETOOTH_SCO_HEADSET},
    {DeviceType::OutCarkit, connection::kBtSco, AUDIO_DEVICE_OUT_BLUETOOTH_SCO_CARKIT},
    {DeviceType::OutDevice, connection::kBtA2dp, AUDIO_DEVICE_OUT_BLUETOOTH_A2DP},
    {DeviceType::OutHeadphone, connection::kBtA2dp, AUDIO_DEVICE_OUT_BLUETOOTH_A2DP_HEADPHONES},
    {DeviceType::OutSpeaker, connection::kBtA2dp, AUDIO_DEVICE_OUT_BLUETOOTH_A2DP_SPEAKER},
    {DeviceType::OutDevice, connection::kHdmi, AUDIO_DEVICE_OUT_AUX_DIGITAL},
    {DeviceType::OutDock, connection::kAnalog, AUDIO_DEVICE_OUT_ANLG_DOCK_HEADSET},
    {DeviceType::OutDock, connection::kUsb, AUDIO_DEVICE_OUT_DGTL_DOCK_HEADSET},
    {DeviceType::OutAccessory, connection::kUsb, AUDIO_DEVICE_OUT_USB_ACCESSORY},
    {DeviceType::OutDevice, connection::kUsb, AUDIO_DEVICE_OUT_USB_DEVICE},
    {DeviceType::OutSubmix, "", AUDIO_DEVICE_OUT_REMOTE_SUBMIX},
    {DeviceType::OutDevice, connection::kAnalog, AUDIO_DEVICE_OUT_LINE},
    {DeviceType::OutFm, "", AUDIO_DEVICE_OUT_FM},
    {DeviceType::OutLineAux, "", AUDIO_DEVICE_OUT_AUX_LINE},
    {DeviceType::OutSpeakerSafe, "", AUDIO_DEVICE_OUT_SPEAKER_SAFE},
    {DeviceType::OutHeadset, connection::kUsb, AUDIO_DEVICE_OUT_USB_HEADSET},
    {DeviceType::OutDefault, "", AUDIO_DEVICE_OUT_DEFAULT},
    {DeviceType::InMicrophone, "", AUDIO_DEVICE_IN_BUILTIN_MIC},
    {DeviceType::InMicrophoneBack, "", AUDIO_DEVICE_IN_BACK_MIC},
    {DeviceType::InHeadset, connection::kAnalog, AUDIO_DEVICE_IN_WIRED_HEADSET},
    {DeviceType::InHeadset, connection::kBtSco, AUDIO_DEVICE_IN_BLUETOOTH_SCO_HEADSET},
    {DeviceType::InDevice, connection::kHdmi, AUDIO_DEVICE_IN_AUX_DIGITAL},
    {DeviceType::InTelephonyRx, "", AUDIO_DEVICE_IN_VOICE_CALL},
    {DeviceType::InSubmix, "", AUDIO_DEVICE_IN_REMOTE_SUBMIX},
    {DeviceType::InDock, connection::kAnalog, AUDIO_DEVICE_IN_ANLG_DOCK_HEADSET},
    {DeviceType::InDock, connection::kUsb, AUDIO_DEVICE_IN_DGTL_DOCK_HEADSET},
    {DeviceType::InAccessory, connection::kUsb, AUDIO_DEVICE_IN_USB_ACCESSORY},
    {DeviceType::InDevice, connection::kUsb, AUDIO_DEVICE_IN_USB_DEVICE},
    {DeviceType::InDefault, "", AUDIO_DEVICE_IN_DEFAULT},
};

}  // namespace

effect_uuid_t ToLegacy(const Uuid& u) {
    effect_uuid_t l{u.timeLow, u.timeMid, u.timeHiAndVersion, u.clockSeq, {}};
    std::memcpy(l.node, u.node.data(), sizeof(l.node));
    return l;
}

Uuid FromLegacy(const effect_uuid_t& l) {
    Uuid u;
    u.timeLow = l.timeLow;
    u.timeMid = l.timeMid;
    u.timeHiAndVersion = l.timeHiAndVersion;
    u.clockSeq = l.clockSeq;
    std::memcpy(u.node.data(), l.node, sizeof(l.node));
    return u;
}

Descriptor FromLegacy(const effect_descriptor_t& d) {
    Descriptor a;
    a.type = FromLegacy(d.type);
    a.uuid = FromLegacy(d.uuid);
    const uint32_t f = d.flags;
    switch (f & EFFECT_FLAG_TYPE_MASK) {
        case EFFECT_FLAG_TYPE_AUXILIARY:
            a.flags.type = Flags::Type::Auxiliary;
            break;
        case EFFECT_FLAG_TYPE_REPLACE:
            a.flags.type = Flags::Type::Replace;
            break;
        case EFFECT_FLAG_TYPE_PRE_PROC:
            a.flags.type = Flags::Type::PreProc;
            break;
        case EFFECT_FLAG_TYPE_POST_PROC:
            a.flags.type = Flags::Type::PostProc;
            break;
        default:
            a.flags.type = Flags::Type::Insert;
            break;
    }
    switch (f & EFFECT_FLAG_INSERT_MASK) {
        case EFFECT_FLAG_INSERT_FIRST:
            a.flags.insert = Flags::Insert::First;
            break;
        case EFFECT_FLAG_INSERT_LAST:
            a.flags.insert = Flags::Insert::Last;
            break;
        case EFFECT_FLAG_INSERT_EXCLUSIVE:
            a.flags.insert = Flags::Insert::Exclusive;
            break;
        default:
            a.flags.insert = Flags::Insert::Any;
            break;
    }
    switch (f & EFFECT_FLAG_VOLUME_MASK) {
        case EFFECT_FLAG_VOLUME_CTRL:
            a.flags.volume = Flags::Volume::Ctrl;
            break;
        case EFFECT_FLAG_VOLUME_IND:
            a.flags.volume = Flags::Volume::Ind;
            break;
        case EFFECT_FLAG_VOLUME_MONITOR:
            a.flags.volume = Flags::Volume::Monitor;
            break;
        default:
            a.flags.volume = Flags::Volume::None;
            break;
    }
    switch (f & EFFECT_FLAG_HW_ACC_MASK) {
        case EFFECT_FLAG_HW_ACC_SIMPLE:
            a.flags.hwAcceleratorMode = Flags::HwAccelerator::Simple;
            break;
        case EFFECT_FLAG_HW_ACC_TUNNEL:
            a.flags.hwAcceleratorMode = Flags::HwAccelerator::Tunnel;
            break;
        default:
            a.flags.hwAcceleratorMode = Flags::HwAccelerator::None;
            break;
    }
    a.flags.offloadIndication = (f & EFFECT_FLAG_OFFLOAD_MASK) == EFFECT_FLAG_OFFLOAD_SUPPORTED;
    a.flags.deviceIndication = (f & EFFECT_FLAG_DEVICE_MASK) == EFFECT_FLAG_DEVICE_IND;
    a.flags.audioModeIndication = (f & EFFECT_FLAG_AUDIO_MODE_MASK) == EFFECT_FLAG_AUDIO_MODE_IND;
    a.flags.audioSourceIndication =
        (f & EFFECT_FLAG_AUDIO_SOURCE_MASK) == EFFECT_FLAG_AUDIO_SOURCE_IND;
    a.flags.bypass = (f & EFFECT_FLAG_NO_PROCESS_MASK) == EFFECT_FLAG_NO_PROCESS;
    a.cpuLoad = d.cpuLoad;
    a.memoryUsage = d.memoryUsage;
    a.name = Bounded(d.name, sizeof(d.name));
    a.implementor = Bounded(d.implementor, sizeof(d.implementor));
    return a;
}

effect_descriptor_t ToLegacy(const Descriptor& a) {
    effect_descriptor_t d{};
    d.type = ToLegacy(a.type);
    d.uuid = ToLegacy(a.uuid);
    d.apiVersion = EFFECT_CONTROL_API_VERSION;
    static const uint32_t kType[] = {EFFECT_FLAG_TYPE_INSERT, EFFECT_FLAG_TYPE_AUXILIARY,
                                     EFFECT_FLAG_TYPE_REPLACE, EFFECT_FLAG_TYPE_PRE_PROC,
                                     EFFECT_FLAG_TYPE_POST_PROC};
    static const uint32_t kInsert[] = {EFFECT_FLAG_INSERT_ANY, EFFECT_FLAG_INSERT_FIRST,
                                       EFFECT_FLAG_INSERT_LAST, EFFECT_FLAG_INSERT_EXCLUSIVE};
    static const uint32_t kVolume[] = {0, EFFECT_FLAG_VOLUME_CTRL, EFFECT_FLAG_VOLUME_IND,
                                       EFFECT_FLAG_VOLUME_MONITOR};
    static const uint32_t kHw[] = {0, EFFECT_FLAG_HW_ACC_SIMPLE, EFFECT_FLAG_HW_ACC_TUNNEL};
    const Flags& f = a.flags;
    d.flags = kType[static_cast<size_t>(f.type) % 5] | kInsert[static_cast<size_t>(f.insert) % 4] |
              kVolume[static_cast<size_t>(f.volume) % 4] |
              kHw[static_cast<size_t>(f.hwAcceleratorMode) % 3] |
              (f.offloadIndication ? EFFECT_FLAG_OFFLOAD_SUPPORTED : 0u) |
              (f.deviceIndication ? EFFECT_FLAG_DEVICE_IND : 0u) |
              (f.audioModeIndication ? EFFECT_FLAG_AUDIO_MODE_IND : 0u) |
              (f.audioSourceIndication ? EFFECT_FLAG_AUDIO_SOURCE_IND : 0u) |
              (f.bypass ? EFFECT_FLAG_NO_PROCESS : 0u);
    d.cpuLoad = static_cast<uint16_t>(a.cpuLoad);
    d.memoryUsage = static_cast<uint16_t>(a.memoryUsage);
    std::strncpy(d.name, a.name.c_str(), sizeof(d.name) - 1);
    std::strncpy(d.implementor, a.implementor.c_str(), sizeof(d.implementor) - 1);
    return d;
}

uint32_t ChannelCount(const ChannelLayout& layout) {
    if (layout.kind != ChannelLayout::Kind::LayoutMask || layout.mask <= 0)
        return 0;
    return static_cast<uint32_t>(__builtin_popcount(static_cast<uint32_t>(layout.mask)));
}

bool ToLegacyChannelMask(const ChannelLayout& layout, bool preProcessing, uint32_t& mask) {
    const uint32_t count = ChannelCount(layout);
    if (count == 0 || count > kMaxChannels)
        return false;
    if (!preProcessing) {
        mask = static_cast<uint32_t>(layout.mask);
        return true;
    }
    if (layout.mask == kLayoutMono) {
        mask = kLegacyInMono;
        return true;
    }
    if (layout.mask == kLayoutStereo) {
        mask = kLegacyInStereo;
        return true;
    }
    return false;
}

bool BlockFloats(const AudioConfig& c, size_t& floatsPerFrame, size_t& floatsPerBlock) {
    const uint32_t channels = ChannelCount(c.channelMask);
    if (!c.format.IsFloat() || channels == 0 || channels > kMaxChannels || c.sampleRate <= 0 ||
        c.sampleRate > kMaxSampleRate || c.frameCount <= 0 || c.frameCount > kMaxFrameCount)
        return false;
    floatsPerFrame = channels;
    floatsPerBlock = static_cast<size_t>(c.frameCount) * channels;
    return true;
}

bool ToLegacyConfig(const Common& c, bool preProcessing, effect_config_t& out) {
    size_t perFrame = 0, perBlock = 0;
    uint32_t inMask = 0, outMask = 0;
    if (!BlockFloats(c.input, perFrame, perBlock) || !BlockFloats(c.output, perFrame, perBlock) ||
        !ToLegacyChannelMask(c.input.channelMask, preProcessing, inMask) ||
        !ToLegacyChannelMask(c.output.channelMask, preProcessing, outMask))
        return false;
    out = effect_config_t{};
    out.inputCfg.samplingRate = static_cast<uint32_t>(c.input.sampleRate);
    out.inputCfg.channels = inMask;
    out.inputCfg.format = AUDIO_FORMAT_PCM_FLOAT;
    out.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    out.inputCfg.mask = EFFECT_CONFIG_ALL;
    out.inputCfg.buffer.frameCount = static_cast<size_t>(c.input.frameCount);
    out.outputCfg.samplingRate = static_cast<uint32_t>(c.output.sampleRate);
    out.outputCfg.channels = outMask;
    out.outputCfg.format = AUDIO_FORMAT_PCM_FLOAT;
    out.outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
    out.outputCfg.mask = EFFECT_CONFIG_ALL;
    out.outputCfg.buffer.frameCount = static_cast<size_t>(c.output.frameCount);
    return true;
}

uint32_t ToLegacyDevice(const DeviceDescription& d) {
    for (const DeviceEntry& e : kDevices)
        if (e.type == d.type && d.connection == e.connection)
            return e.legacy;
    return AUDIO_DEVICE_NONE;
}

uint32_t ToLegacyDevices(const std::vector<DeviceDescription>& list) {
    uint32_t mask = AUDIO_DEVICE_NONE;
    for (const DeviceDescription& d : list)
        mask |= ToLegacyDevice(d);
    return mask;
}

bool FromLegacyDevice(uint32_t device, DeviceDescription& out) {
    for (const DeviceEntry& e : kDevices)
        if (e.legacy == device) {
            out = {e.type, e.connection};
            return true;
        }
    return false;
}

ChannelLayout FromLegacyChannelMask(uint32_t mask) {
    if (mask == kLegacyInMono)
        return {ChannelLayout::Kind::LayoutMask, kLayoutMono};
    if (mask == kLegacyInStereo)
        return {ChannelLayout::Kind::LayoutMask, kLayoutStereo};
    return {ChannelLayout::Kind::LayoutMask, static_cast<int32_t>(mask)};
}

uint32_t ToLegacyVolume(float v) {
    constexpr float kOne = 16777216.0f;  // 1 << 24
    if (!(v > 0.0f))
        return 0;
    const float scaled = v * kOne;
    if (scaled >= 4294967040.0f)  // the largest float below 2^32
        return UINT32_MAX;
    return static_cast<uint32_t>(std::llround(scaled));
}

float FromLegacyVolume(uint32_t v) {
    return static_cast<float>(v) / 16777216.0f;
}

}  // namespace zelmaidl
