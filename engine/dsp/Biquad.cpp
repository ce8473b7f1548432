/*
 * Turns a band's type, frequency, gain and Q into the five normalised coefficients that RunBiquad
 * applies. The shared intermediate values come first, the type then picks numerator and
 * denominator, and a single division by a0 finishes the job. An off or unknown type, or a rate
 * that is not positive, yields the default coefficients, which pass samples unchanged.
 */
#include "Biquad.h"

#include <algorithm>
#include <cmath>

namespace ZelmDsp {

BiquadCoeffs DesignBiquad(int32_t type, double sampleRate, double freqHz, double gainDb, double q) {
    BiquadCoeffs c;
    if (type == eBand_Off || sampleRate <= 0.0)
        return c;
    // At 48000 Hz the upper bound is 21600 Hz. std::clamp needs ordered bounds, so the rate must
    // put it at 10 Hz or more.
    const double f = std::clamp(freqHz, 10.0, 0.45 * sampleRate);
    const double w0 = 2.0 * M_PI * f / sampleRate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    // Dividing by 40 halves the dB value because a peaking band's centre gain is A * A: 6 dB gives
    // A = 1.41 and a gain of about 2.0.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double sa = 2.0 * std::sqrt(A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    switch (type) {
        case eBand_Peaking:
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * cw;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * cw;
            a2 = 1.0 - alpha / A;
            break;
        case eBand_LowShelf:
            b0 = A * ((A + 1.0) - (A - 1.0) * cw + sa);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
            b2 = A * ((A + 1.0) - (A - 1.0) * cw - sa);
            a0 = (A + 1.0) + (A - 1.0) * cw + sa;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
            a2 = (A + 1.0) + (A - 1.0) * cw - sa;
            break;
        case eBand_HighShelf:
            b0 = A * ((A + 1.0) + (A - 1.0) * cw + sa);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
            b2 = A * ((A + 1.0) + (A - 1.0) * cw - sa);
            a0 = (A + 1.0) - (A - 1.0) * cw + sa;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
            a2 = (A + 1.0) - (A - 1.0) * cw - sa;
            break;
        case eBand_LowPass:
            b0 = (1.0 - cw) / 2.0;
            b1 = 1.0 - cw;
            b2 = b0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cw;
            a2 = 1.0 - alpha;
            break;
        case eBand_HighPass:
            b0 = (1.0 + cw) / 2.0;
            b1 = -(1.0 + cw);
            b2 = b0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cw;
            a2 = 1.0 - alpha;
            break;
        default:
            return c;
    }
    c.b0 = b0 / a0;
    c.b1 = b1 / a0;
    c.b2 = b2 / a0;
    c.a1 = a1 / a0;
    c.a2 = a2 / a0;
    return c;
}

}  // namespace ZelmDsp
