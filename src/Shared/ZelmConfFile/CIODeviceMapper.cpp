#include "Shared/ZelmConfFile/CIODeviceMapper.h"

#include <system/audio.h>

#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

namespace {

// The # operator takes the argument as written, so the configuration name is the identifier's own
// text, even where the identifier is itself a macro. The cast lets unsigned device values serve as
// signed map keys.
#define ZELM_NAMED(name, value) \
    { #name, static_cast < int32_t>(name), value }

constexpr CIODeviceMapper::NamedKey kInputSM[] = {
    ZELM_NAMED(AUDIO_SOURCE_DEFAULT, 0),           ZELM_NAMED(AUDIO_SOURCE_MIC, 1),
    ZELM_NAMED(AUDIO_SOURCE_VOICE_UPLINK, 2),      ZELM_NAMED(AUDIO_SOURCE_VOICE_DOWNLINK, 3),
    ZELM_NAMED(AUDIO_SOURCE_VOICE_CALL, 4),        ZELM_NAMED(AUDIO_SOURCE_CAMCORDER, 5),
    ZELM_NAMED(AUDIO_SOURCE_VOICE_RECOGNITION, 6), ZELM_NAMED(AUDIO_SOURCE_VOICE_COMMUNICATION, 7),
    ZELM_NAMED(AUDIO_SOURCE_REMOTE_SUBMIX, 8),
};

constexpr CIODeviceMapper::NamedKey kOutputSM[] = {
    ZELM_NAMED(AUDIO_MODE_NORMAL, 2),
    ZELM_NAMED(AUDIO_MODE_RINGTONE, 0),
    ZELM_NAMED(AUDIO_MODE_IN_CALL, 1),
    ZELM_NAMED(AUDIO_MODE_IN_COMMUNICATION, 1),
};

constexpr CIODeviceMapper::NamedKey kInputOM[] = {
    ZELM_NAMED(AUDIO_DEVICE_IN_COMMUNICATION, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_AMBIENT, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_BUILTIN_MIC, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_BLUETOOTH_SCO_HEADSET, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_WIRED_HEADSET, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_AUX_DIGITAL, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_VOICE_CALL, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_BACK_MIC, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_REMOTE_SUBMIX, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_ANLG_DOCK_HEADSET, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_DGTL_DOCK_HEADSET, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_USB_ACCESSORY, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_USB_DEVICE, 0),
    ZELM_NAMED(AUDIO_DEVICE_IN_DEFAULT, 0),
};

constexpr CIODeviceMapper::NamedKey kOutputOM[] = {
    ZELM_NAMED(AUDIO_DEVICE_OUT_EARPIECE, OUTPUTMODE_EARPIECE),
    ZELM_NAMED(AUDIO_DEVICE_OUT_SPEAKER, OUTPUTMODE_SPEAKER),
    ZELM_NAMED(AUDIO_DEVICE_OUT_WIRED_HEADSET, OUTPUTMODE_HEADPHONES),
    ZELM_NAMED(AUDIO_DEVICE_OUT_WIRED_HEADPHONE, OUTPUTMODE_HEADPHONES),
    ZELM_NAMED(AUDIO_DEVICE_OUT_BLUETOOTH_SCO, OUTPUTMODE_BLUETOOTH),
    ZELM_NAMED(AUDIO_DEVICE_OUT_BLUETOOTH_SCO_HEADSET, OUTPUTMODE_BLUETOOTH),
    ZELM_NAMED(AUDIO_DEVICE_OUT_BLUETOOTH_SCO_CARKIT, OUTPUTMODE_BLUETOOTH),
    ZELM_NAMED(AUDIO_DEVICE_OUT_BLUETOOTH_A2DP, OUTPUTMODE_BLUETOOTH),
    ZELM_NAMED(AUDIO_DEVICE_OUT_BLUETOOTH_A2DP_HEADPHONES, OUTPUTMODE_BLUETOOTH),
    ZELM_NAMED(AUDIO_DEVICE_OUT_BLUETOOTH_A2DP_SPEAKER, OUTPUTMODE_BLUETOOTH),
    ZELM_NAMED(AUDIO_DEVICE_OUT_AUX_DIGITAL, OUTPUTMODE_EARPIECE),
    ZELM_NAMED(AUDIO_DEVICE_OUT_ANLG_DOCK_HEADSET, OUTPUTMODE_BLUETOOTH),
    ZELM_NAMED(AUDIO_DEVICE_OUT_DGTL_DOCK_HEADSET, OUTPUTMODE_BLUETOOTH),
    ZELM_NAMED(AUDIO_DEVICE_OUT_USB_ACCESSORY, OUTPUTMODE_EXTERNAL_SPEAKER),
    ZELM_NAMED(AUDIO_DEVICE_OUT_USB_DEVICE, OUTPUTMODE_EXTERNAL_SPEAKER),
    ZELM_NAMED(AUDIO_DEVICE_OUT_USB_HEADSET, OUTPUTMODE_HEADPHONES),
    ZELM_NAMED(AUDIO_DEVICE_OUT_SPEAKER_SAFE, OUTPUTMODE_SPEAKER),
    ZELM_NAMED(AUDIO_DEVICE_OUT_REMOTE_SUBMIX, OUTPUTMODE_SCREEN_CAST),
    ZELM_NAMED(AUDIO_DEVICE_OUT_DEFAULT, OUTPUTMODE_SPEAKER),
    ZELM_NAMED(AUDIO_DEVICE_OUT_LINE, OUTPUTMODE_EXTERNAL_SPEAKER),
    ZELM_NAMED(AUDIO_DEVICE_OUT_FM, OUTPUTMODE_EXTERNAL_SPEAKER),
    ZELM_NAMED(AUDIO_DEVICE_OUT_AUX_LINE, OUTPUTMODE_EXTERNAL_SPEAKER),
};

// Priority of each output mode: larger wins when a mask holds several devices.
constexpr CIODeviceMapper::NamedKey kOutputModes[] = {
    ZELM_NAMED(OUTPUTMODE_EARPIECE, 6),         ZELM_NAMED(OUTPUTMODE_SPEAKER, 2),
    ZELM_NAMED(OUTPUTMODE_HEADPHONES, 5),       ZELM_NAMED(OUTPUTMODE_BLUETOOTH, 3),
    ZELM_NAMED(OUTPUTMODE_EXTERNAL_SPEAKER, 4), ZELM_NAMED(OUTPUTMODE_SCREEN_CAST, 1),
};

#undef ZELM_NAMED

// The range starts at 0; the last field lets -1 through as a separate case.
constexpr CIODeviceMapper::ValueRange kSoundModes = {0, kMaxSoundMode, true};
constexpr CIODeviceMapper::ValueRange kOutputModeValues = {0, kMaxOutputMode, true};
// Priorities are plain numbers; one below 0 never wins.
constexpr CIODeviceMapper::ValueRange kPriorities = {INT32_MIN, INT32_MAX, false};

// N is deduced, so the count follows the array when an entry is added. The list points into the
// array without copying it, so the array must outlive it, as the static ones above do.
template <size_t N>
CIODeviceMapper::NameList ListOf(const CIODeviceMapper::NamedKey (&entries)[N],
                                 CIODeviceMapper::ValueRange values) {
    return {entries, N, values};
}

// The built-in table of a section: its names' default values by key,
// sorted when the library is compiled.
template <size_t N>
constexpr IOTable<N> DefaultsOf(const CIODeviceMapper::NamedKey (&entries)[N]) {
    IOTable<N> table;
    for (size_t i = 0; i < N; ++i)
        table.Assign(entries[i].key, entries[i].defaultValue);
    return table;
}

constexpr auto kInputSMDefaults = DefaultsOf(kInputSM);
constexpr auto kOutputSMDefaults = DefaultsOf(kOutputSM);
constexpr auto kInputOMDefaults = DefaultsOf(kInputOM);
constexpr auto kOutputOMDefaults = DefaultsOf(kOutputOM);
constexpr auto kOutputModeDefaults = DefaultsOf(kOutputModes);

}  // namespace

struct CIODeviceMapper::Defaults {
    IOMapper inputSM = IOMapper::Borrowing(kInputSMDefaults);
    IOMapper outputSM = IOMapper::Borrowing(kOutputSMDefaults);
    IOMapper inputOM = IOMapper::Borrowing(kInputOMDefaults);
    IOMapper outputOM = IOMapper::Borrowing(kOutputOMDefaults);
    IOMapper omPriority = IOMapper::Borrowing(kOutputModeDefaults);
};

const CIODeviceMapper::Defaults& CIODeviceMapper::BuiltIn() {
    // Destroyed with the library's statics: a mapper never reads its tables
    // while it is destroyed.
    static const Defaults s_defaults;
    return s_defaults;
}

CIODeviceMapper::NameList CIODeviceMapper::InputSMNames() {
    return ListOf(kInputSM, kSoundModes);
}
CIODeviceMapper::NameList CIODeviceMapper::OutputSMNames() {
    return ListOf(kOutputSM, kSoundModes);
}
CIODeviceMapper::NameList CIODeviceMapper::InputOMNames() {
    return ListOf(kInputOM, kOutputModeValues);
}
CIODeviceMapper::NameList CIODeviceMapper::OutputOMNames() {
    return ListOf(kOutputOM, kOutputModeValues);
}
// The keys here are output modes, not devices, and the values are priorities: the second step of
// the lookup in GetOutputOM.
CIODeviceMapper::NameList CIODeviceMapper::OutputModeNames() {
    return ListOf(kOutputModes, kPriorities);
}

CIODeviceMapper::CIODeviceMapper()
    : m_mapInputSM(BuiltIn().inputSM),
      m_mapOutputSM(BuiltIn().outputSM),
      m_mapInputOM(BuiltIn().inputOM),
      m_mapOutputOM(BuiltIn().outputOM),
      m_mapOMPriority(BuiltIn().omPriority) {
    ZLOG_ENTER();
}

CIODeviceMapper::~CIODeviceMapper() = default;

void CIODeviceMapper::LoadDefaultValues() {
    // Every built-in entry back; entries the configuration added stay, as
    // they always did.
    const Defaults& d = BuiltIn();
    const std::pair<SharedIOMapper*, const IOMapper*> tables[] = {
        {&m_mapInputSM, &d.inputSM},       {&m_mapOutputSM, &d.outputSM},
        {&m_mapInputOM, &d.inputOM},       {&m_mapOutputOM, &d.outputOM},
        {&m_mapOMPriority, &d.omPriority},
    };
    for (const auto& t : tables) {
        for (const auto& entry : *t.second)
            t.first->Set(entry.first, entry.second);
    }
}

void CIODeviceMapper::LoadSection(const CIniFile& ini, const char* section, NameList names,
                                  SharedIOMapper& map) {
    const CIniSection* pSection = ini.GetSection(section);
    if (pSection == nullptr)
        return;
    for (size_t i = 0; i < names.count; ++i)
        SetMapValue(names.entries[i].key, pSection, names.entries[i].name, map, names.values);
}

// Each section fills its own map, so the order of these calls is free. A second configuration is
// laid over the first: entries it lacks keep their earlier values.
void CIODeviceMapper::LoadIODeviceMapperRules(const CIniFile& ini) {
    ZLOG_ENTER();
    LoadSection(ini, kSectionInputSM, InputSMNames(), m_mapInputSM);
    LoadSection(ini, kSectionOutputSM, OutputSMNames(), m_mapOutputSM);
    LoadSection(ini, kSectionInputOM, InputOMNames(), m_mapInputOM);
    LoadSection(ini, kSectionOutputOM, OutputOMNames(), m_mapOutputOM);
    LoadSection(ini, kSectionOutputModePriority, OutputModeNames(), m_mapOMPriority);
}

void CIODeviceMapper::SetMapValue(int32_t key, const CIniSection* section, const char* name,
                                  SharedIOMapper& map, ValueRange range) {
    ZLOGD("CIODeviceMapper::SetMapValue section %p key %s key int %d",
          static_cast<const void*>(section), name ? name : "", key);
    if (section == nullptr) {
        ZLOGE("pSections is NULL, supposed to be not null");
        return;
    }
    int32_t value = 0;
    if (name == nullptr || !ScanDecimalInt(section->GetValue(name).c_str(), value)) {
        ZLOGD("Loading from section %p key %s got invalid value or value doesnt exist",
              static_cast<const void*>(section), name ? name : "");
        return;
    }
    const bool inRange =
        (value >= range.min && value <= range.max) || (range.allowNoMode && value == kNoMode);
    if (!inRange) {
        ZLOGW("CIODeviceMapper::SetMapValue %s: %d is not a valid value (%d to %d%s), ignored",
              name, value, range.min, range.max, range.allowNoMode ? " or -1" : "");
        return;
    }
    ZLOGD("Adding value %d from section %p key %s", value, static_cast<const void*>(section), name);
    map.Set(key, value);
}

// A stored -1 and a missing key look the same to the caller.
int32_t CIODeviceMapper::GetValueFromMap(const IOMapper& map, int32_t key) {
    auto it = map.find(key);
    return it == map.end() ? -1 : it->second;
}

int32_t CIODeviceMapper::GetInputSM(int32_t source) const {
    ZLOGD("CIODeviceMapper::GetInputSM %x ", static_cast<unsigned>(source));
    return GetValueFromMap(m_mapInputSM.Get(), source);
}

int32_t CIODeviceMapper::GetOutputSM(int32_t mode) const {
    ZLOGD("CIODeviceMapper::GetOutputSM %x ", static_cast<unsigned>(mode));
    return GetValueFromMap(m_mapOutputSM.Get(), mode);
}

int32_t CIODeviceMapper::GetInputOM(uint32_t device) const {
    ZLOGD("CIODeviceMapper::GetInputOM %x ", device);
    return GetValueFromMap(m_mapInputOM.Get(), static_cast<int32_t>(device));
}

int32_t CIODeviceMapper::GetOutputOM(uint32_t deviceMask) const {
    ZLOGD("CIODeviceMapper::GetOutputOM %x ", deviceMask);
    const IOMapper& outputOM = m_mapOutputOM.Get();
    const IOMapper& priorities = m_mapOMPriority.Get();
    auto exact = outputOM.find(static_cast<int32_t>(deviceMask));
    if (exact != outputOM.end())
        return exact->second;

    int32_t bestOM = -1;
    int32_t bestPriority = -1;
    for (const auto& entry : outputOM) {
        if ((static_cast<uint32_t>(entry.first) & deviceMask) == 0)
            continue;
        auto priority = priorities.find(entry.second);
        if (priority == priorities.end())
            continue;
        if (priority->second > bestPriority) {
            bestPriority = priority->second;
            bestOM = entry.second;
        }
    }
    ZLOGD("CIODeviceMapper::GetOutputOM get om %d by priority ", bestOM);
    return bestOM;
}

}  // namespace OrvexFX
