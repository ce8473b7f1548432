// zelmfx bands: the level of a WAV file in octave bands, and with a second
// file the change from the first to the second, so that what a preset or a
// tag does to the sound can be read as numbers.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"

namespace zelmfx {
namespace {

constexpr double kCentres[] = {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr size_t kBands = sizeof(kCentres) / sizeof(kCentres[0]);

// One band-pass biquad (unity gain at the centre, an octave wide).
struct BandPass {
    // Coefficients are stored already divided by a0. The b1 term of this filter is zero and has no
    // field. A 1000 Hz centre at 48000 Hz gives b0 = 0.0441, a1 = -1.895 and a2 = 0.912.
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
    BandPass(double centre, double rate) {
        const double pi = 3.14159265358979323846;
        const double w = 2 * pi * centre / rate;
        // This is sin(w) / (2 * Q) with Q = sqrt(2), the Q of a band one octave wide.
        const double alpha = std::sin(w) / (2 * std::sqrt(2.0));
        const double a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
};

// When the file cannot be opened dB stays empty, so ok must be checked before indexing it;
// otherwise it has kBands entries.
struct Levels {
    std::vector<double> dB;  // per band; NaN for bands the rate cannot hold
    bool ok = false;
};

Levels Measure(const std::string& path) {
    Levels result;
    // libsndfile expects a cleared format field when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        // A failed open leaves no handle to ask, so the error text is fetched with a null one.
        std::fprintf(stderr, "zelmfx bands: cannot read %s: %s\n", path.c_str(),
                     sf_strerror(nullptr));
        return result;
    }
    const size_t ch = static_cast<size_t>(info.channels);
    const double rate = info.samplerate;
    std::vector<BandPass> filters;
    for (double c : kCentres)
        filters.emplace_back(c, rate);
    // Filter state per band and channel: x1, x2, y1, y2.
    std::vector<double> state(kBands * ch * 4, 0.0), energy(kBands, 0.0);
    std::vector<double> block(4096 * ch);
    sf_count_t frames = 0;
    for (;;) {
        // Counts are in frames, not single samples; zero marks the end of the file.
        sf_count_t got = sf_readf_double(f, block.data(), 4096);
        if (got <= 0)
            break;
        for (size_t b = 0; b < kBands; ++b) {
            const BandPass& p = filters[b];
            for (size_t c = 0; c < ch; ++c) {
                // The state lives outside the block loop, so each filter runs on across block
                // borders without a seam.
                double* s = &state[(b * ch + c) * 4];
                for (sf_count_t i = 0; i < got; ++i) {
                    const double x = block[static_cast<size_t>(i) * ch + c];
                    // s[0], the previous input, is absent because b1 is zero; it is kept only to
                    // become s[1] for the next sample.
                    const double y = p.b0 * x + p.b2 * s[1] - p.a1 * s[2] - p.a2 * s[3];
                    // Older values move up before newer ones overwrite them; the other order would
                    // lose the two-samples-ago value.
                    s[1] = s[0];
                    s[0] = x;
                    s[3] = s[2];
                    s[2] = y;
                    energy[b] += y * y;
                }
            }
        }
        frames += got;
    }
    sf_close(f);
    // The mean is taken over all channels together, so a stereo file with one silent channel reads
    // 3.01 dB below its other channel alone.
    const double samples = static_cast<double>(frames) * static_cast<double>(ch);
    for (size_t b = 0; b < kBands; ++b) {
        // The band's upper edge, centre * sqrt(2), must stay below 0.45 of the rate. At 48000 Hz
        // the limit is 21600 Hz: the 8 kHz band (edge 11314) fits, the 16 kHz band (edge 22627)
        // does not.
        const bool fits = kCentres[b] * std::sqrt(2.0) < 0.45 * rate && samples > 0;
        // The tiny addend keeps the logarithm finite: digital silence reads -300 dB.
        result.dB.push_back(fits ? 10 * std::log10(energy[b] / samples + 1e-30) : NAN);
    }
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
    // With a single file b.ok stays false, and that is what leaves out the B columns below.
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
    for (size_t i = 0; i < kBands; ++i) {
        std::printf("%9g %s", kCentres[i], Cell(a.dB[i]).c_str());
        // NaN carries through the subtraction, so a band missing from either file shows "-" as its
        // change too.
        if (b.ok)
            std::printf(" %s %s", Cell(b.dB[i]).c_str(), Cell(b.dB[i] - a.dB[i]).c_str());
        std::printf("\n");
    }
    return 0;
}

void SetupBands(CLI::App& program) {
    // CLI11 writes into this vector during parsing, after this function has returned. The stored
    // run function holds a share of it and so keeps it alive.
    auto files = std::make_shared<std::vector<std::string>>();
    CLI::App* sub = program.add_subcommand(
        "bands", "level per octave band of a WAV file; with B, the change from A to B");
    sub->footer(
        "Levels are dBFS RMS over the whole file and all channels, in octave bands from 31.5 Hz "
        "to 16 kHz (band-pass filters an octave wide); with B, B's levels and B - A per band.");
    sub->add_option("A.wav [B.wav]", *files, "one or two WAV files")->required()->expected(1, 2);
    SetRun(sub, [files] { return RunBands(*files); });
}

}  // namespace

ZELMFX_COMMAND(g_bands, SetupBands);

}  // namespace zelmfx
