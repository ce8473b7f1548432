// zelmfx gen: writes the demo test signal (see data/demo_signal.txt), so the
// demo needs no audio of its own and no other tool.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "Command.h"
#include "DemoSignal.h"
#include "EffectLibrary.h"

namespace zelmfx {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kToneAmp = 0.25118864315;   // -12 dBFS
constexpr double kNoiseAmp = 0.06309573445;  // -24 dBFS
constexpr double kFadeSeconds = 0.005;

// Gain of a short raised-cosine fade at both ends of a segment, so segment
// boundaries do not click.
double Fade(double t, double length) {
    // Distance to the nearer end of the segment, so one formula serves the fade-in and the
    // fade-out.
    double edge = std::min(t, length - t);
    if (edge >= kFadeSeconds)
        return 1.0;
    if (edge <= 0.0)
        return 0.0;
    // At edge 0.0025, half of kFadeSeconds, the cosine is 0 and the gain 0.5; the curve meets the
    // two cases above at 0 and 1, with no step.
    return 0.5 - 0.5 * std::cos(kPi * edge / kFadeSeconds);
}

struct Noise {
    uint32_t state;
    // Uniform in [-1, 1), the same on every machine.
    double Next() {
        // The product and sum wrap modulo 2^32, which unsigned arithmetic defines, so the sequence
        // depends on nothing but the seed.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits give 0 to 16777215; divided by 8388608 that is 0 up to just under 2, and
        // less 1 it lands in the range above.
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

}  // namespace

// Four segments cut at fixed fractions of the length: for 4 s, tones up to 1 s, a sweep up to 3 s,
// silence up to 3.5 s, then noise. The result is interleaved, so frame i of channel c is at i *
// channels + c.
std::vector<float> MakeDemoSignal(uint32_t rate, uint32_t channels, double seconds) {
    const uint64_t frames = static_cast<uint64_t>(seconds * rate);
    const double tonesEnd = seconds * 0.25, sweepEnd = seconds * 0.75;
    const double silenceEnd = seconds * 0.875;
    // The sweep's top stays below half the rate: at 48000 Hz it is 20000, at 8000 Hz it is 3600.
    const double f0 = 20.0, f1 = std::min(20000.0, 0.45 * rate);
    const double sweepLen = sweepEnd - tonesEnd;
    const double k = std::log(f1 / f0);
    std::vector<float> out(frames * channels);
    // One generator per channel, seeded 977 apart, so that the channels do not carry the same
    // noise.
    std::vector<Noise> noise;
    for (uint32_t c = 0; c < channels; ++c)
        noise.push_back(Noise{0x5eed1234u + 977u * c});
    for (uint64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (uint32_t c = 0; c < channels; ++c) {
            double v = 0.0;
            if (t < tonesEnd) {
                // 440 Hz on the first channel, 1 kHz on the second, further
                // channels at further multiples of 440 Hz.
                double f = c == 1 ? 1000.0 : 440.0 * (c == 0 ? 1 : c);
                v = kToneAmp * std::sin(2 * kPi * f * t) * Fade(t, tonesEnd);
            } else if (t < sweepEnd) {
                double ts = t - tonesEnd;
                // The integral of f0 * exp(k * ts / sweepLen), the frequency at ts. Accumulated
                // phase is needed because that frequency changes all the time; at ts = sweepLen it
                // has reached f1.
                double phase = 2 * kPi * f0 * sweepLen / k * (std::exp(ts / sweepLen * k) - 1.0);
                v = kToneAmp * std::sin(phase) * Fade(ts, sweepLen);
            } else if (t >= silenceEnd) {
                double tn = t - silenceEnd;
                v = kNoiseAmp * noise[c].Next() * Fade(tn, seconds - silenceEnd);
            }
            out[i * channels + c] = static_cast<float>(v);
        }
    }
    return out;
}

namespace {

struct GenOptions {
    std::string path;
    long long seconds = 4, rate = 48000, channels = 2;
};

int RunGen(const GenOptions& o) {
    const std::string& path = o.path;
    const long long seconds = o.seconds, rate = o.rate, channels = o.channels;
    std::vector<float> samples = MakeDemoSignal(
        static_cast<uint32_t>(rate), static_cast<uint32_t>(channels), static_cast<double>(seconds));
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        // With no handle from the failed open, sf_strerror takes nullptr and gives the library's
        // last error.
        std::fprintf(stderr, "zelmfx gen: cannot write %s: %s\n", path.c_str(),
                     sf_strerror(nullptr));
        return 1;
    }
    // libsndfile counts in frames here, not samples: 384000 samples of 2 channels are 192000
    // frames.
    sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
    sf_count_t written = sf_writef_float(f, samples.data(), frames);
    sf_close(f);
    if (written != frames) {
        std::fprintf(stderr, "zelmfx gen: short write to %s\n", path.c_str());
        return 1;
    }
    std::printf("gen: wrote %s (%lld s, %lld Hz, %lld channels, 16-bit PCM)\n", path.c_str(),
                seconds, rate, channels);
    return 0;
}

}  // namespace

void SetupGen(CLI::App& program) {
    // Shared with the run callback, which is called after this function has returned; the option
    // bindings refer to its fields too.
    auto o = std::make_shared<GenOptions>();
    CLI::App* sub =
        program.add_subcommand("gen", "write the demo signal (data/demo_signal.txt), 16-bit PCM");
    sub->add_option("OUT.wav", o->path, "the file to write")->required();
    AddInt(sub, "--seconds", o->seconds, 1, 3600, "length in seconds");
    AddInt(sub, "--rate", o->rate, 8000, 192000, "sample rate in Hz");
    AddInt(sub, "--channels", o->channels, 1, 8, "channel count");
    SetRun(sub, [o] { return RunGen(*o); });
}

}  // namespace zelmfx
