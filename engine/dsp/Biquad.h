// Second-order filter sections of the equaliser: coefficient design for the
// band types and a direct-form-I section, which tolerates coefficient changes
// between samples (needed while parameters ramp).
#pragma once

#include <cstdint>

namespace ZelmDsp {

enum EBandType : int32_t {
    eBand_Off = 0,
    eBand_Peaking = 1,
    eBand_LowShelf = 2,
    eBand_HighShelf = 3,
    eBand_LowPass = 4,
    eBand_HighPass = 5,
};

struct BiquadCoeffs {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;  // normalised by a0
};

// Frequency is clamped to [10 Hz, 0.45 fs] here so that a band keeps its
// requested frequency across sample-rate changes. Gain is not used by the
// low and high pass types.
BiquadCoeffs DesignBiquad(int32_t type, double sampleRate, double freqHz, double gainDb, double q);

struct BiquadState {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// Real-time: filters n samples in place.
inline void RunBiquad(const BiquadCoeffs& c, BiquadState& s, double* buf, uint32_t n) {
    double x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    for (uint32_t i = 0; i < n; ++i) {
        const double x = buf[i];
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        buf[i] = y;
    }
    // Flush decaying tails before they turn into slow subnormal arithmetic,
    // and drop a non-finite state (from a NaN or infinite input sample) that
    // would otherwise silence the channel for good.
    constexpr double kTiny = 1e-30;
    auto flush = [](double v) {
        const double m = v < 0.0 ? -v : v;
        return (m >= kTiny && m <= 1e300) ? v : 0.0;
    };
    s.x1 = flush(x1);
    s.x2 = flush(x2);
    s.y1 = flush(y1);
    s.y2 = flush(y2);
}

}  // namespace ZelmDsp
