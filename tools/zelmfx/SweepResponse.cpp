#include "SweepResponse.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

namespace zelmfx {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Ramps at both ends of the sweep: long at the low end, where a period is
// long, short at the top.
constexpr double kFadeIn = 0.05, kFadeOut = 0.005;
// The impulse response is read from a little before time 0 (the
// regularised division rings on both sides of it) up to half the FFT
// length; harmonic distortion lands well before time 0 and stays out.
constexpr double kPreRoll = 0.005;

// The smallest 2^a 3^b 5^c not below n: sizes FFTW transforms fast.
size_t GoodSize(size_t n) {
    size_t best = SIZE_MAX;
    for (size_t p2 = 1; p2 < 2 * n; p2 *= 2)
        for (size_t p3 = p2; p3 < 2 * n; p3 *= 3)
            for (size_t p5 = p3; p5 < 2 * n; p5 *= 5)
                if (p5 >= n && p5 < best)
                    best = p5;
    return best;
}

std::complex<double>* Freq(void* p) {
    return reinterpret_cast<std::complex<double>*>(p);
}

}  // namespace

SweepResponse::SweepResponse(const SweepSettings& s) : m_settings(s) {
    const size_t sweep = static_cast<size_t>(std::llround(s.seconds * s.rate));
    const size_t total = sweep + static_cast<size_t>(std::llround(s.tail * s.rate));
    m_vStimulus.assign(total, 0.0f);
    const double amp = std::pow(10.0, s.levelDb / 20.0);
    const double k = std::log(s.to / s.from);
    for (size_t i = 0; i < sweep; ++i) {
        const double t = static_cast<double>(i) / s.rate;
        const double phase = 2 * kPi * s.from * s.seconds / k * (std::exp(t / s.seconds * k) - 1);
        double g = 1.0;
        if (t < kFadeIn)
            g = 0.5 - 0.5 * std::cos(kPi * t / kFadeIn);
        const double left = s.seconds - t;
        if (left < kFadeOut)
            g *= 0.5 - 0.5 * std::cos(kPi * std::max(0.0, left) / kFadeOut);
        m_vStimulus[i] = static_cast<float>(amp * g * std::sin(phase));
    }
    // Twice the stimulus: the response is read from the first half, far from
    // where the circular wrap puts the distortion products.
    m_nFft = GoodSize(2 * total);
    const size_t bins = m_nFft / 2 + 1;
    m_pTime = fftw_alloc_real(m_nFft);
    m_pFreq = fftw_alloc_complex(bins);
    m_pForward = fftw_plan_dft_r2c_1d(static_cast<int>(m_nFft), m_pTime,
                                      static_cast<fftw_complex*>(m_pFreq), FFTW_ESTIMATE);
    m_pInverse = fftw_plan_dft_c2r_1d(static_cast<int>(m_nFft), static_cast<fftw_complex*>(m_pFreq),
                                      m_pTime, FFTW_ESTIMATE);
    std::fill(m_pTime, m_pTime + m_nFft, 0.0);
    std::copy(m_vStimulus.begin(), m_vStimulus.end(), m_pTime);
    fftw_execute(static_cast<fftw_plan>(m_pForward));
    m_vSweepSpectrum.assign(Freq(m_pFreq), Freq(m_pFreq) + bins);
}

SweepResponse::~SweepResponse() {
    fftw_destroy_plan(static_cast<fftw_plan>(m_pForward));
    fftw_destroy_plan(static_cast<fftw_plan>(m_pInverse));
    fftw_free(m_pTime);
    fftw_free(m_pFreq);
}

std::vector<std::complex<double>> SweepResponse::TransferFunction(
    const std::vector<float>& output) {
    const size_t bins = m_nFft / 2 + 1;
    std::fill(m_pTime, m_pTime + m_nFft, 0.0);
    std::copy(
        output.begin(),
        output.begin() + static_cast<std::ptrdiff_t>(std::min(output.size(), m_vStimulus.size())),
        m_pTime);
    fftw_execute(static_cast<fftw_plan>(m_pForward));
    // Regularised division: exact where the sweep has energy, tending to 0
    // outside its band instead of dividing by almost nothing.
    double peak = 0;
    for (const auto& x : m_vSweepSpectrum)
        peak = std::max(peak, std::norm(x));
    const double eps = 1e-10 * peak;
    std::complex<double>* y = Freq(m_pFreq);
    for (size_t k = 0; k < bins; ++k) {
        const std::complex<double>& x = m_vSweepSpectrum[k];
        y[k] = y[k] * std::conj(x) / (std::norm(x) + eps);
    }
    fftw_execute(static_cast<fftw_plan>(m_pInverse));
    // Window the impulse response: a short half-Hann fade in before time 0,
    // the first half of the buffer after it with a half-Hann fade out over
    // its last fifth; the rest is distortion and wrap-around.
    const double scale = 1.0 / static_cast<double>(m_nFft);
    const size_t pre = static_cast<size_t>(kPreRoll * m_settings.rate);
    const size_t post = m_nFft / 2 - pre;
    const size_t fadeOut = post / 5;
    for (size_t i = 0; i < m_nFft; ++i) {
        double w = 0;
        if (i < post) {
            w = i + fadeOut < post
                    ? 1.0
                    : 0.5 + 0.5 * std::cos(kPi * static_cast<double>(i + fadeOut - post) /
                                           static_cast<double>(fadeOut));
        } else if (i >= m_nFft - pre) {
            const double d = static_cast<double>(i - (m_nFft - pre));
            w = 0.5 - 0.5 * std::cos(kPi * d / static_cast<double>(pre));
        }
        m_pTime[i] *= w * scale;
    }
    fftw_execute(static_cast<fftw_plan>(m_pForward));
    return std::vector<std::complex<double>>(Freq(m_pFreq), Freq(m_pFreq) + bins);
}

GridResponse ReadGrid(const std::vector<std::complex<double>>& h, double rate, size_t fftSize,
                      double from, double to, int pointsPerOctave, int smoothing) {
    GridResponse g;
    const double binHz = rate / static_cast<double>(fftSize);
    const double octaves = std::log2(to / from);
    const size_t n = static_cast<size_t>(std::ceil(octaves * pointsPerOctave)) + 1;
    // Running sums of the power, for band averages in constant time.
    std::vector<double> sum(h.size() + 1, 0.0);
    for (size_t k = 0; k < h.size(); ++k)
        sum[k + 1] = sum[k] + std::norm(h[k]);
    auto at = [&](double bin) {
        const size_t k = std::min(static_cast<size_t>(bin), h.size() - 2);
        const double frac = bin - static_cast<double>(k);
        return h[k] * (1 - frac) + h[k + 1] * frac;
    };
    for (size_t i = 0; i < n; ++i) {
        const double f =
            from * std::pow(2.0, octaves * static_cast<double>(i) / static_cast<double>(n - 1));
        const double bin = f / binHz;
        const std::complex<double> v = at(bin);
        double power = std::norm(v);
        if (smoothing > 0) {
            // The band stays inside the sweep's: outside it there is no measurement.
            const double half = std::pow(2.0, 0.5 / smoothing);
            const size_t lo = static_cast<size_t>(std::ceil(std::max(bin / half, from / binHz)));
            const size_t hi = std::min(
                static_cast<size_t>(std::floor(std::min(bin * half, to / binHz))), h.size() - 1);
            if (hi > lo)
                power = (sum[hi + 1] - sum[lo]) / static_cast<double>(hi + 1 - lo);
        }
        g.frequency.push_back(f);
        g.dB.push_back(10 * std::log10(power + 1e-30));
        double deg = std::arg(v) * 180 / kPi;
        if (deg <= -180)
            deg += 360;
        g.phaseDeg.push_back(deg);
    }
    return g;
}

}  // namespace zelmfx
