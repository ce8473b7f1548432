// The engine's settings as the control side sees them: parameter ids, their
// ranges and defaults, and the commands that change them. The audio side gets
// whole copies (see CDspEngine).
#pragma once

#include <cstdint>

namespace ZelmDsp {

constexpr uint32_t kBands = 8;
constexpr uint32_t kMaxChannels = 8;

// Parameter ids; engine/README.md documents units, ranges and defaults.
enum EParamId : uint32_t {
    eParam_InputGain = 0x0001,
    eParam_OutputGain = 0x0002,
    eParam_BandBase = 0x0100,  // + 0x10 * band + field
    eParam_BandStride = 0x10,
    eParam_BandType = 0,
    eParam_BandFreq = 1,
    eParam_BandGain = 2,
    eParam_BandQ = 3,
    eParam_LimiterEnable = 0x0200,
    eParam_LimiterThreshold = 0x0201,
    eParam_LimiterRelease = 0x0202,
};

// A ramp of 0 ms with smoothing on would be no smoothing at all; the host's
// plain "smoothing on" sends 0, so it gets this duration.
constexpr uint32_t kDefaultSmoothingMs = 20;
constexpr uint32_t kMaxSmoothingMs = 10000;

struct BandSettings {
    int32_t type = 1;
    double freqHz = 1000.0;
    double gainDb = 0.0;
    double q = 0.707;
};

struct Settings {
    double inputGainDb = 0.0;
    double outputGainDb = 0.0;
    BandSettings bands[kBands];
    bool limiterEnabled = false;
    double limiterThresholdDb = 0.0;
    double limiterReleaseMs = 100.0;
    bool enabled = true;
    uint32_t smoothingMs = 0;  // 0: changes apply at once

    Settings();
};

// Clamps the value into the parameter's range; unknown ids and NaN values
// leave the settings unchanged.
void ApplyParameter(Settings& s, uint32_t id, double value);

}  // namespace ZelmDsp
