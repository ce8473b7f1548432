// Routing to preset selection: audio sources, audio modes and device bits to
// output modes (OM) and sound modes (SM). Built-in defaults, overridden entry
// by entry by five sections of the configuration.
//
// No lock: built and configured with its effect, then only read on the
// command path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "Shared/ZelmConfFile/SharedIOMapper.h"

namespace OrvexFX {

class CIniFile;
class CIniSection;

enum OutputMode : int32_t {
    OUTPUTMODE_EARPIECE = 0,
    OUTPUTMODE_SPEAKER = 1,
    OUTPUTMODE_HEADPHONES = 2,
    OUTPUTMODE_BLUETOOTH = 3,
    OUTPUTMODE_EXTERNAL_SPEAKER = 4,
    OUTPUTMODE_SCREEN_CAST = 5,
};

// The modes a configuration may name. Output modes are the six above; a
// sound mode is what a preset record can hold (8 bits). -1, "no mode", is
// what the getters give for a key they do not hold: the caller then keeps
// its current mode, so a configuration may set it to drop a default rule.
// Other negative values (-2 "never set", -3 "every mode") never come from
// the configuration.
constexpr int32_t kNoMode = -1;
constexpr int32_t kMaxOutputMode = OUTPUTMODE_SCREEN_CAST;
constexpr int32_t kMaxSoundMode = 255;

class CIODeviceMapper {
  public:
    // A configuration name, the map key it stands for and its built-in value.
    struct NamedKey {
        const char* name;
        int32_t key;
        int32_t defaultValue;
    };
    // The values a section accepts; others are logged and ignored.
    struct ValueRange {
        int32_t min;
        int32_t max;
        bool allowNoMode;  // -1 as well
    };
    struct NameList {
        const NamedKey* entries;
        size_t count;
        ValueRange values;
    };
    // The names each section accepts, in the order they are applied.
    static NameList InputSMNames();
    static NameList OutputSMNames();
    static NameList InputOMNames();
    static NameList OutputOMNames();
    static NameList OutputModeNames();

    static constexpr const char* kSectionInputSM = "InputSM";
    static constexpr const char* kSectionOutputSM = "OutputSM";
    static constexpr const char* kSectionInputOM = "InputOM";
    static constexpr const char* kSectionOutputOM = "OutputOM";
    static constexpr const char* kSectionOutputModePriority = "OutputModePriority";

    CIODeviceMapper();
    virtual ~CIODeviceMapper();

    void LoadDefaultValues();
    void LoadIODeviceMapperRules(const CIniFile& ini);

    // The value stored for exactly that key, or -1.
    int32_t GetInputSM(int32_t source) const;
    int32_t GetOutputSM(int32_t mode) const;
    int32_t GetInputOM(uint32_t device) const;
    // The OM of the exact mask when configured, otherwise the OM of highest
    // priority among the device bits in the mask (lowest bit on a tie), or -1.
    int32_t GetOutputOM(uint32_t deviceMask) const;

    // One configuration entry into one map; a missing or non-numeric value,
    // or one outside the range, leaves the map as it is.
    void SetMapValue(int32_t key, const CIniSection* section, const char* name, SharedIOMapper& map,
                     ValueRange range = {INT32_MIN, INT32_MAX, false});

    const IOMapper& GetInputSMMap() const { return m_mapInputSM.Get(); }
    const IOMapper& GetOutputSMMap() const { return m_mapOutputSM.Get(); }
    const IOMapper& GetInputOMMap() const { return m_mapInputOM.Get(); }
    const IOMapper& GetOutputOMMap() const { return m_mapOutputOM.Get(); }
    const IOMapper& GetOMPriorityMap() const { return m_mapOMPriority.Get(); }

  private:
    struct Defaults;
    static const Defaults& BuiltIn();
    static int32_t GetValueFromMap(const IOMapper& map, int32_t key);
    void LoadSection(const CIniFile& ini, const char* section, NameList names, SharedIOMapper& map);

    SharedIOMapper m_mapInputSM;
    SharedIOMapper m_mapOutputSM;
    SharedIOMapper m_mapInputOM;
    SharedIOMapper m_mapOutputOM;
    SharedIOMapper m_mapOMPriority;
};

}  // namespace OrvexFX
