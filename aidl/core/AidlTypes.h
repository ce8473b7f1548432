// The AIDL effect HAL's records in the adapter's own plain types. The device
// glue converts the platform's generated types to and from these; everything
// the adapter decides is decided on these, so that host tests reach it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zelmaidl {

// The interface version the adapter behaves as (the frozen effect HAL
// versions differ in states, reopen and destroy).
enum class HalVersion : int32_t { V1 = 1, V2 = 2, V3 = 3 };

// Binder exception codes, as the framework maps them to status codes.
enum class Exception : int32_t {
    None = 0,
    IllegalArgument = -3,
    NullPointer = -4,
    IllegalState = -5,
    UnsupportedOperation = -7,
    TransactionFailed = -129,
};
const char* ExceptionName(Exception e);

enum class State : int8_t { Init = 0, Idle = 1, Processing = 2, Draining = 3 };
const char* StateName(State s);

// IEffect.command ids.
constexpr int32_t kCommandStart = 0;
constexpr int32_t kCommandStop = 1;
constexpr int32_t kCommandReset = 2;

// Bits of the event flag word in the status queue. Data ready is 0x1 in V1
// and 0x800 from V2 on; the status queue's own not-empty bit is 0x2.
constexpr uint32_t kEventFlagNotEmptyV1 = 0x1;
constexpr uint32_t kEventFlagStatusNotEmpty = 0x2;
constexpr uint32_t kEventFlagDataMqUpdate = 0x400;
constexpr uint32_t kEventFlagDataMqNotEmpty = 0x800;
inline uint32_t DataReadyBit(HalVersion v) {
    return v == HalVersion::V1 ? kEventFlagNotEmptyV1 : kEventFlagDataMqNotEmpty;
}

struct Uuid {
    uint32_t timeLow = 0;
    uint16_t timeMid = 0;
    uint16_t timeHiAndVersion = 0;
    uint16_t clockSeq = 0;
    std::array<uint8_t, 6> node{};
    bool operator==(const Uuid& o) const {
        return timeLow == o.timeLow && timeMid == o.timeMid &&
               timeHiAndVersion == o.timeHiAndVersion && clockSeq == o.clockSeq && node == o.node;
    }
    bool operator!=(const Uuid& o) const { return !(*this == o); }
    bool IsZero() const { return *this == Uuid{}; }
};

// AudioChannelLayout: a positional layout (the output position bits, which
// are the legacy output mask's bits) or a channel index mask.
struct ChannelLayout {
    enum class Kind : int8_t { None, Invalid, IndexMask, LayoutMask };
    Kind kind = Kind::None;
    int32_t mask = 0;
    bool operator==(const ChannelLayout& o) const { return kind == o.kind && mask == o.mask; }
    bool operator!=(const ChannelLayout& o) const { return !(*this == o); }
};
constexpr int32_t kLayoutMono = 0x1;    // front left
constexpr int32_t kLayoutStereo = 0x3;  // front left, front right

struct FormatDescription {
    enum class Type : int8_t { Default = 0, Pcm = 1 };
    enum class Pcm : int8_t {
        Default = 0,
        UInt8 = 1,
        Int16 = 2,
        Int32 = 3,
        FixedQ824 = 4,
        Float32 = 5,
        Int24 = 6
    };
    Type type = Type::Default;
    Pcm pcm = Pcm::Default;
    std::string encoding;
    bool operator==(const FormatDescription& o) const {
        return type == o.type && pcm == o.pcm && encoding == o.encoding;
    }
    bool operator!=(const FormatDescription& o) const { return !(*this == o); }
    bool IsFloat() const { return type == Type::Pcm && pcm == Pcm::Float32 && encoding.empty(); }
    static FormatDescription Float() { return {Type::Pcm, Pcm::Float32, {}}; }
};

// AudioConfig without its offload information, which the effect neither
// reads nor changes (the device glue keeps the whole record as set).
struct AudioConfig {
    int32_t sampleRate = 0;
    ChannelLayout channelMask;
    FormatDescription format;
    int64_t frameCount = 0;
    bool operator==(const AudioConfig& o) const {
        return sampleRate == o.sampleRate && channelMask == o.channelMask && format == o.format &&
               frameCount == o.frameCount;
    }
    bool operator!=(const AudioConfig& o) const { return !(*this == o); }
};

struct Common {
    int32_t session = 0;
    int32_t ioHandle = 0;
    AudioConfig input;
    AudioConfig output;
    bool operator==(const Common& o) const {
        return session == o.session && ioHandle == o.ioHandle && input == o.input &&
               output == o.output;
    }
    bool operator!=(const Common& o) const { return !(*this == o); }
};

// AudioDeviceType, by name (the glue maps the generated enumeration).
enum class DeviceType : int16_t {
    None,
    InDefault,
    InAccessory,
    InDevice,
    InEchoReference,
    InFmTuner,
    InHeadset,
    InMicrophone,
    InMicrophoneBack,
    InSubmix,
    InTelephonyRx,
    InDock,
    OutDefault,
    OutAccessory,
    OutCarkit,
    OutDevice,
    OutFm,
    OutHeadphone,
    OutHeadset,
    OutLineAux,
    OutSpeaker,
    OutSpeakerEarpiece,
    OutSpeakerSafe,
    OutSubmix,
    OutDock,
    Other,
};

// AudioDeviceDescription connection strings.
namespace connection {
constexpr const char kAnalog[] = "analog";
constexpr const char kBtA2dp[] = "bt-a2dp";
constexpr const char kBtSco[] = "bt-sco";
constexpr const char kHdmi[] = "hdmi";
constexpr const char kUsb[] = "usb";
}  // namespace connection

struct DeviceDescription {
    DeviceType type = DeviceType::None;
    std::string connection;
    bool operator==(const DeviceDescription& o) const {
        return type == o.type && connection == o.connection;
    }
    bool operator!=(const DeviceDescription& o) const { return !(*this == o); }
};

struct VolumeStereo {
    float left = 1.0f;
    float right = 1.0f;
    bool operator==(const VolumeStereo& o) const { return left == o.left && right == o.right; }
};

// Parameter.Tag: the union's field order, which is also its tag value.
enum class ParameterTag : int32_t {
    Common = 0,
    DeviceDescription = 1,
    Mode = 2,
    Source = 3,
    Offload = 4,
    VolumeStereo = 5,
    Specific = 6,
    SinkMetadata = 7,
    SourceMetadata = 8,
};

// A Parameter: the field of `tag` is the one that holds the value. Of
// Parameter.specific only the vendor extension (DefaultExtension bytes)
// exists for this effect; another specific kind is `specificIsVendor` false.
struct Parameter {
    ParameterTag tag = ParameterTag::Common;
    Common common;
    std::vector<DeviceDescription> devices;
    int32_t mode = 0;
    int32_t source = 0;
    bool offload = false;
    VolumeStereo volume;
    bool specificIsVendor = true;
    std::vector<uint8_t> vendorBytes;

    static Parameter Of(const Common& c) {
        Parameter p;
        p.tag = ParameterTag::Common;
        p.common = c;
        return p;
    }
    static Parameter Vendor(std::vector<uint8_t> bytes) {
        Parameter p;
        p.tag = ParameterTag::Specific;
        p.vendorBytes = std::move(bytes);
        return p;
    }
};

// Parameter.Id: the vendor extension tag (with its bytes), a common tag,
// or an effect-specific id this effect does not have.
struct ParameterId {
    enum class Kind : int8_t { VendorEffect, CommonTag, OtherSpecific };
    Kind kind = Kind::CommonTag;
    ParameterTag commonTag = ParameterTag::Common;
    std::vector<uint8_t> vendorBytes;

    static ParameterId Tag(ParameterTag t) { return {Kind::CommonTag, t, {}}; }
    static ParameterId Vendor(std::vector<uint8_t> bytes) {
        return {Kind::VendorEffect, ParameterTag::Common, std::move(bytes)};
    }
};

struct Flags {
    enum class Type : int8_t { Insert = 0, Auxiliary = 1, Replace = 2, PreProc = 3, PostProc = 4 };
    enum class Insert : int8_t { Any = 0, First = 1, Last = 2, Exclusive = 3 };
    enum class Volume : int8_t { None = 0, Ctrl = 1, Ind = 2, Monitor = 3 };
    enum class HwAccelerator : int8_t { None = 0, Simple = 1, Tunnel = 2 };
    Type type = Type::Insert;
    Insert insert = Insert::Any;
    Volume volume = Volume::None;
    HwAccelerator hwAcceleratorMode = HwAccelerator::None;
    bool offloadIndication = false;
    bool deviceIndication = false;
    bool audioModeIndication = false;
    bool audioSourceIndication = false;
    bool bypass = false;
    bool operator==(const Flags& o) const {
        return type == o.type && insert == o.insert && volume == o.volume &&
               hwAcceleratorMode == o.hwAcceleratorMode &&
               offloadIndication == o.offloadIndication && deviceIndication == o.deviceIndication &&
               audioModeIndication == o.audioModeIndication &&
               audioSourceIndication == o.audioSourceIndication && bypass == o.bypass;
    }
};

struct Descriptor {
    Uuid type;
    Uuid uuid;
    Uuid proxy;
    Flags flags;
    int32_t cpuLoad = 0;
    int32_t memoryUsage = 0;
    std::string name;
    std::string implementor;
    bool operator==(const Descriptor& o) const {
        return type == o.type && uuid == o.uuid && proxy == o.proxy && flags == o.flags &&
               cpuLoad == o.cpuLoad && memoryUsage == o.memoryUsage && name == o.name &&
               implementor == o.implementor;
    }
};

// IEffect.Status, one per block on the status queue (counts in floats).
struct Status {
    int32_t status = 0;
    int32_t fmqConsumed = 0;
    int32_t fmqProduced = 0;
};
static_assert(sizeof(Status) == 12, "Status is a fixed-size 12-byte record");

// Status values a block can carry.
constexpr int32_t kStatusOk = 0;
constexpr int32_t kStatusBadValue = -22;
constexpr int32_t kStatusInvalidOperation = -38;
constexpr int32_t kStatusNotEnoughData = -61;

}  // namespace zelmaidl
