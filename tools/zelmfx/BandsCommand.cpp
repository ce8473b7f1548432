// zelmfx bands: the level of a WAV file in octave bands, and with a second
// file the change from the first to the second, so that what a preset or a
// tag does to the sound can be read as numbers.
//
// The bands are IEC 61260's base-10 octaves (midbands 1000 * 10^(3k/10) Hz,
// edges a factor 10^(3/20) either side), every one from 31.5 Hz up whose
// upper edge lies below half the sample rate. Each band's level is the
// power of the file's spectrum between its edges: the file goes through the
// FFT in long segments (rectangular, so that the bands' powers add up to the
// signal's, Parseval), which gives brick-wall bands; a filter bank would
// smear a steep slope across its neighbours.
#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"

namespace zelmfx {
namespace {

constexpr int kFirstBand = -5;           // 31.5 Hz
constexpr size_t kMaxSegment = 1 << 20;  // frames per transform (about 22 s at 48 kHz)

struct Band {
    double nominal, lower, upper;
};

// The standard's names of the midbands from 31.5 Hz (k = -5) up.
constexpr double kNominal[] = {31.5, 63,   125,   250,   500,   1000,   2000,
                               4000, 8000, 16000, 31500, 63000, 125000, 250000};

std::vector<Band> BandsBelow(double nyquist) {
    std::vector<Band> bands;
    const double edge = std::pow(10.0, 0.15);
    for (int k = kFirstBand; k - kFirstBand < static_cast<int>(std::size(kNominal)); ++k) {
        const double mid = 1000 * std::pow(10.0, 0.3 * k);
        if (mid * edge >= nyquist)
            break;
        bands.push_back({kNominal[k - kFirstBand], mid / edge, mid * edge});
    }
    return bands;
}

struct Levels {
    double rate = 0;
    std::vector<Band> bands;
    std::vector<double> dB;  // per band
    bool ok = false;
};

size_t SegmentFrames(sf_count_t frames) {
    size_t n = 4096;
    while (n < static_cast<size_t>(frames) && n < kMaxSegment)
        n *= 2;
    return n;
}

Levels Measure(const std::string& path) {
    Levels result;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "zelmfx bands: cannot read %s: %s\n", path.c_str(),
                     sf_strerror(nullptr));
        return result;
    }
    const size_t ch = static_cast<size_t>(info.channels);
    result.rate = info.samplerate;
    result.bands = BandsBelow(result.rate / 2);
    const size_t n = SegmentFrames(info.frames);
    double* time = fftw_alloc_real(n);
    fftw_complex* freq = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), time, freq, FFTW_ESTIMATE);
    // The band of each bin (-1: none).
    std::vector<int> bandOf(n / 2 + 1, -1);
    for (size_t k = 0; k <= n / 2; ++k) {
        const double hz = static_cast<double>(k) * result.rate / static_cast<double>(n);
        for (size_t b = 0; b < result.bands.size(); ++b)
            if (hz >= result.bands[b].lower && hz < result.bands[b].upper)
                bandOf[k] = static_cast<int>(b);
    }
    std::vector<double> energy(result.bands.size(), 0.0), segment(n * ch);
    sf_count_t frames = 0;
    for (;;) {
        const sf_count_t got = sf_readf_double(f, segment.data(), static_cast<sf_count_t>(n));
        if (got <= 0)
            break;
        frames += got;
        for (size_t c = 0; c < ch; ++c) {
            for (size_t i = 0; i < n; ++i)
                time[i] = i < static_cast<size_t>(got) ? segment[i * ch + c] : 0.0;
            fftw_execute(plan);
            // One-sided: every bin but DC and Nyquist stands for two.
            for (size_t k = 1; k < n / 2; ++k)
                if (bandOf[k] >= 0)
                    energy[static_cast<size_t>(bandOf[k])] +=
                        2 * (freq[k][0] * freq[k][0] + freq[k][1] * freq[k][1]) /
                        static_cast<double>(n);
        }
    }
    fftw_destroy_plan(plan);
    fftw_free(freq);
    fftw_free(time);
    sf_close(f);
    // Mean square over all samples of all channels, as an RMS level.
    const double samples = static_cast<double>(frames) * static_cast<double>(ch);
    for (double e : energy)
        result.dB.push_back(10 * std::log10(e / std::max(samples, 1.0) + 1e-30));
    result.ok = frames > 0;
    if (!result.ok)
        std::fprintf(stderr, "zelmfx bands: %s holds no audio\n", path.c_str());
    return result;
}

std::string Cell(double v) {
    char text[32];
    if (std::isnan(v))
        std::snprintf(text, sizeof(text), "%9s", "-");
    else
        std::snprintf(text, sizeof(text), "%9.2f", v);
    return text;
}

int RunBands(const std::vector<std::string>& args) {
    Levels a = Measure(args[0]);
    if (!a.ok)
        return 1;
    Levels b;
    if (args.size() == 2) {
        b = Measure(args[1]);
        if (!b.ok)
            return 1;
    }
    std::printf("%9s %9s", "band Hz", "A dBFS");
    if (b.ok)
        std::printf(" %9s %9s", "B dBFS", "B - A dB");
    std::printf("\n");
    // With two rates, a band either file cannot hold shows "-" there.
    const std::vector<Band>& rows = b.ok && b.bands.size() > a.bands.size() ? b.bands : a.bands;
    for (size_t i = 0; i < rows.size(); ++i) {
        const double la = i < a.dB.size() ? a.dB[i] : NAN;
        std::printf("%9g %s", rows[i].nominal, Cell(la).c_str());
        if (b.ok) {
            const double lb = i < b.dB.size() ? b.dB[i] : NAN;
            std::printf(" %s %s", Cell(lb).c_str(), Cell(lb - la).c_str());
        }
        std::printf("\n");
    }
    return 0;
}

}  // namespace

void SetupBands(CLI::App& program) {
    auto files = std::make_shared<std::vector<std::string>>();
    CLI::App* sub = program.add_subcommand(
        "bands", "level per octave band of a WAV file; with B, the change from A to B");
    sub->footer(
        "Levels are dBFS RMS over the whole file and all channels, in the octave bands of IEC "
        "61260 (base 10) from 31.5 Hz up to the last whose upper edge is below half the sample "
        "rate (16 kHz at 48 kHz), measured by FFT; with B, B's levels and B - A per band.");
    sub->add_option("A.wav [B.wav]", *files, "one or two WAV files")->required()->expected(1, 2);
    SetRun(sub, [files] { return RunBands(*files); });
}

}  // namespace zelmfx
