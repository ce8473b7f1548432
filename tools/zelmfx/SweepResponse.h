// Frequency response by exponential sine sweep: the sweep to play through a
// system, and the deconvolution of what came back into the impulse
// response and its spectrum, read on a log-frequency grid. The transforms
// are FFTW's; a plan is made once per size and kept.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace zelmfx {

struct SweepSettings {
    double rate = 48000;
    double seconds = 4;    // the sweep itself
    double tail = 0.5;     // silence after it, for the system's decay
    double from = 20;      // Hz
    double to = 20000;     // Hz
    double levelDb = -24;  // sweep peak, dBFS
};

class SweepResponse {
  public:
    explicit SweepResponse(const SweepSettings& s);
    ~SweepResponse();
    SweepResponse(const SweepResponse&) = delete;
    SweepResponse& operator=(const SweepResponse&) = delete;

    // The signal to play: the sweep, then the silent tail.
    const std::vector<float>& Stimulus() const { return m_vStimulus; }
    // The system's output to the stimulus (Stimulus().size() samples) to
    // its transfer function, sampled every Rate()/FftSize() Hz.
    std::vector<std::complex<double>> TransferFunction(const std::vector<float>& output);
    size_t FftSize() const { return m_nFft; }
    double Rate() const { return m_settings.rate; }

  private:
    SweepSettings m_settings;
    std::vector<float> m_vStimulus;
    size_t m_nFft = 0;
    double* m_pTime = nullptr;  // FFT size
    void* m_pFreq = nullptr;    // FFT size / 2 + 1 complex
    std::vector<std::complex<double>> m_vSweepSpectrum;
    void* m_pForward = nullptr;
    void* m_pInverse = nullptr;
};

// A transfer function read at log-spaced frequencies.
struct GridResponse {
    std::vector<double> frequency;  // Hz
    std::vector<double> dB;
    std::vector<double> phaseDeg;  // (-180, 180]
};

// pointsPerOctave points from `from` to `to`; smoothing 1/N octave (N = 0:
// none) averages the power over the band around each point.
GridResponse ReadGrid(const std::vector<std::complex<double>>& h, double rate, size_t fftSize,
                      double from, double to, int pointsPerOctave, int smoothing);

}  // namespace zelmfx
