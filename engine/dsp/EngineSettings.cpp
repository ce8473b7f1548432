/*
 * Supplies the starting band frequencies and turns one id and value into a settings change.
 * ApplyParameter first tries the gain and limiter ids, then splits a band id into band number and
 * field. A value outside its range is moved to the nearest limit and not refused.
 */
#include "EngineSettings.h"

#include <algorithm>
#include <cmath>

namespace ZelmDsp {

namespace {
constexpr double kBandDefaultFreq[kBands] = {60, 150, 400, 1000, 2400, 6000, 12000, 16000};
// Upper frequency bound at the highest supported rate; the design step
// clamps again to 0.45 of the actual rate.
constexpr double kMaxFreqHz = 0.45 * 192000.0;
}  // namespace

// Only the frequencies differ by band; the other fields keep the defaults from the struct.
Settings::Settings() {
    for (uint32_t b = 0; b < kBands; ++b)
        bands[b].freqHz = kBandDefaultFreq[b];
}

void ApplyParameter(Settings& s, uint32_t id, double value) {
    // std::clamp would pass a NaN through, as its comparisons are all false.
    if (std::isnan(value))
        return;
    switch (id) {
        case eParam_InputGain:
            s.inputGainDb = std::clamp(value, -60.0, 24.0);
            return;
        case eParam_OutputGain:
            s.outputGainDb = std::clamp(value, -60.0, 24.0);
            return;
        case eParam_LimiterEnable:
            s.limiterEnabled = value >= 0.5;
            return;
        case eParam_LimiterThreshold:
            s.limiterThresholdDb = std::clamp(value, -40.0, 0.0);
            return;
        case eParam_LimiterRelease:
            s.limiterReleaseMs = std::clamp(value, 1.0, 2000.0);
            return;
        default:
            break;
    }
    if (id < eParam_BandBase || id >= eParam_BandBase + kBands * eParam_BandStride)
        return;
    // Id 0x0123 has offset 0x23, so the division by 0x10 gives band 2 and the remainder 3 selects
    // its Q.
    BandSettings& band = s.bands[(id - eParam_BandBase) / eParam_BandStride];
    switch ((id - eParam_BandBase) % eParam_BandStride) {
        case eParam_BandType:
            // Clamped first so that lround gets a small finite number; 2.5 becomes 3.
            band.type = static_cast<int32_t>(std::lround(std::clamp(value, 0.0, 5.0)));
            break;
        case eParam_BandFreq:
            band.freqHz = std::clamp(value, 10.0, kMaxFreqHz);
            break;
        case eParam_BandGain:
            band.gainDb = std::clamp(value, -24.0, 24.0);
            break;
        case eParam_BandQ:
            band.q = std::clamp(value, 0.1, 20.0);
            break;
        default:
            break;
    }
}

}  // namespace ZelmDsp
