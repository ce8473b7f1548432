// The reference engine against plain double-precision models written here.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "AlgFxApi.h"
#include "zplatform/HostControl.h"

extern "C" {
// Declared by hand, so the linker matches these by name alone: a parameter list that differs from
// the engine's would still link and fail only at run time.
ALGFX_BOOL ALGFX_Initialize(HALGFX*, uint32_t, const char*, const ALGFX_AUDIO_FORMAT*,
                            const ALGFX_AUDIO_FORMAT*, HALGMETERS, uint32_t, uint32_t, uint32_t,
                            uint32_t, uint32_t);
ALGFX_BOOL ALGFX_Uninitialize(HALGFX);
ALGFX_BOOL ALGFX_Dump(HALGFX, uint32_t);
ALGFX_BOOL ALGFX_SetParametersArray(HALGFX, const uint32_t*, const double*, uint32_t);
ALGFX_BOOL ALGFX_SetCommand(HALGFX, uint32_t, const void*, uint32_t);
ALGFX_BOOL ALGFX_Process(HALGFX, const ALGFX_BUFFER*, ALGFX_BUFFER*, uint32_t);
HALGMETERS ALGMETERS_Initialize(uint32_t, uint32_t, uint32_t);
ALGFX_BOOL ALGMETERS_Uninitialize(HALGMETERS);
ALGFX_BOOL ALGMETERS_Float_Get(HALGMETERS, uint32_t, float*);
ALGFX_BOOL ALGMETERS_Float_Set(HALGMETERS, uint32_t, float);
ALGFX_BOOL ALGMETERS_Float_GetAndSet(HALGMETERS, uint32_t, float, float*);
ALGFX_BOOL ALGMETERS_Float_GetAndReset(HALGMETERS, uint32_t, float*);
ALGFX_BOOL ALGMETERS_Int_Get(HALGMETERS, uint32_t, int32_t*);
ALGFX_BOOL ALGMETERS_Int_GetAndSet(HALGMETERS, uint32_t, int32_t, int32_t*);
ALGFX_BOOL ALGMETERS_Int_GetAndReset(HALGMETERS, uint32_t, int32_t*);
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// Type 0 is float and type 1 is 16-bit PCM. Format(false, 2) gives 16 bits, a sample size of 2 and
// an increment of 4, the bytes from one frame to the next.
ALGFX_AUDIO_FORMAT Format(bool isFloat, uint32_t channels, uint32_t rate = 48000) {
    const uint32_t size = isFloat ? 4 : 2;
    return {1, isFloat ? 0u : 1u, channels, rate, size * 8, size, size * channels};
}

// Takes an amplitude ratio: 0.5 gives about -6.02. Zero would give minus infinity.
double Db(double lin) {
    return 20.0 * std::log10(lin);
}

// Interleaved test signal in [-1, 1), deterministic.
std::vector<double> Noise(uint32_t samples, double level, uint32_t seed = 7) {
    // The generator's sequence is fixed by the C++ standard but the distribution's is not, so
    // values repeat from run to run yet may differ between standard libraries.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-level, level);
    std::vector<double> v(samples);
    for (auto& x : v)
        x = d(gen);
    return v;
}

// Owns one engine handle and its meters, with the same format for input and output. The meters are
// created first because ALGFX_Initialize takes their handle, and they are released last. A failed
// initialisation leaves m_h at 0 and the destructor skips it.
class Engine {
  public:
    explicit Engine(const ALGFX_AUDIO_FORMAT& f) : m_format(f) {
        m_meters = ALGMETERS_Initialize(0, 0, 0);
        m_ok = ALGFX_Initialize(&m_h, 0, "ZAM", &f, &f, m_meters, 0, 0, 0, 0, 0) == 1;
    }
    ~Engine() {
        if (m_h != 0)
            ALGFX_Uninitialize(m_h);
        ALGMETERS_Uninitialize(m_meters);
    }
    bool Ok() const { return m_ok; }
    HALGFX Handle() const { return m_h; }
    HALGMETERS Meters() const { return m_meters; }
    // Splits the pairs into two parallel arrays, so that all settings of one call reach the engine
    // together.
    bool Set(std::vector<std::pair<uint32_t, double>> params) {
        std::vector<uint32_t> ids;
        std::vector<double> values;
        for (auto& p : params) {
            ids.push_back(p.first);
            values.push_back(p.second);
        }
        return ALGFX_SetParametersArray(m_h, ids.data(), values.data(),
                                        static_cast<uint32_t>(ids.size())) == 1;
    }
    bool Smoothing(uint32_t begin, uint32_t ms) {
        AlgSmoothingCmd cmd{1, 4, begin, ms};
        return ALGFX_SetCommand(m_h, eAlgCmd_Smoothing, &cmd, sizeof(cmd)) == 1;
    }
    bool Enable(uint32_t on) {
        AlgGlobalEnableCmd cmd{1, on};
        return ALGFX_SetCommand(m_h, eAlgCmd_GlobalEnable, &cmd, sizeof(cmd)) == 1;
    }
    // Passes the handle that already exists, so the engine is set up again in place; the type
    // decides whether earlier settings survive.
    bool Reinit(uint32_t type) {
        return ALGFX_Initialize(&m_h, type, "ZAM", &m_format, &m_format, m_meters, 0, 0, 0, 0, 0) ==
               1;
    }

    // Processes raw interleaved bytes in place-separated buffers, in blocks.
    std::vector<unsigned char> ProcessBytes(const std::vector<unsigned char>& in, uint32_t block) {
        const uint32_t frameBytes = m_format.m_nIncrement;
        const uint32_t frames = static_cast<uint32_t>(in.size() / frameBytes);
        // Filled with a marker instead of zeros, so bytes the engine fails to write do not pass
        // for silence.
        std::vector<unsigned char> out(in.size(), 0xAB);
        for (uint32_t start = 0; start < frames; start += block) {
            // The last block may be shorter: 1000 frames in blocks of 256 run as 256, 256, 256 and
            // 232.
            const uint32_t n = std::min(block, frames - start);
            std::vector<ALGFX_BUFFER> bi(m_format.m_nChannels), bo(m_format.m_nChannels);
            for (uint32_t c = 0; c < m_format.m_nChannels; ++c) {
                // Each channel's buffer points at its own first sample inside the interleaved
                // data. For 16-bit stereo, frame 256 and channel 1 give 256 * 4 + 1 * 2 = 1026.
                const size_t off =
                    static_cast<size_t>(start) * frameBytes + c * m_format.m_nSampleSize;
                bi[c] = {1, const_cast<unsigned char*>(&in[off]), n, 0};
                bo[c] = {1, &out[off], n, 0};
            }
            // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be
            // used in a function that returns one.
            EXPECT_EQ(ALGFX_Process(m_h, bi.data(), bo.data(), 0), 1);
        }
        return out;
    }
    std::vector<unsigned char> Encode(const std::vector<double>& v) const {
        std::vector<unsigned char> bytes(v.size() * m_format.m_nSampleSize);
        for (size_t i = 0; i < v.size(); ++i) {
            if (m_format.m_nType == 0) {
                float f = static_cast<float>(v[i]);
                memcpy(&bytes[i * 4], &f, 4);
            } else {
                // Rounds to the nearest step with halves going up, then clamps: 0.5 becomes 16384,
                // while 1.0 becomes 32768 and is cut to 32767. The clamp must come before the
                // cast, which is undefined for values out of range.
                int16_t s = static_cast<int16_t>(
                    std::max(-32768.0, std::min(32767.0, std::floor(v[i] * 32768.0 + 0.5))));
                memcpy(&bytes[i * 2], &s, 2);
            }
        }
        return bytes;
    }
    std::vector<double> Decode(const std::vector<unsigned char>& bytes) const {
        std::vector<double> v(bytes.size() / m_format.m_nSampleSize);
        for (size_t i = 0; i < v.size(); ++i) {
            if (m_format.m_nType == 0) {
                float f;
                memcpy(&f, &bytes[i * 4], 4);
                v[i] = f;
            } else {
                int16_t s;
                memcpy(&s, &bytes[i * 2], 2);
                v[i] = s / 32768.0;
            }
        }
        return v;
    }
    // Filter state and settings stay in the engine between calls, so a second Run continues the
    // same stream. The result carries the rounding of the sample format.
    std::vector<double> Run(const std::vector<double>& in, uint32_t block = 256) {
        return Decode(ProcessBytes(Encode(in), block));
    }

  private:
    ALGFX_AUDIO_FORMAT m_format;
    HALGMETERS m_meters = 0;
    HALGFX m_h = 0;
    bool m_ok = false;
};

// Textbook biquad designs and a direct-form filter, kept apart from the
// engine's own code.
struct RefBiquad {
    double b[3], a[3];
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // Type 1 is a peaking filter, 2 a low shelf, 3 a high shelf, 4 a low-pass and any other value
    // a high-pass. The last two do not use the gain.
    RefBiquad(int type, double fs, double f0, double gainDb, double q) {
        // Dividing by 40 makes A the square root of the linear gain, because the peaking filter
        // applies A twice at its centre. For 9 dB, A is about 1.679 and its square 2.818, which is
        // 9 dB again.
        const double A = std::pow(10.0, gainDb / 40.0), w = 2 * kPi * f0 / fs;
        const double cs = std::cos(w), al = std::sin(w) / (2 * q), r = 2 * std::sqrt(A) * al;
        switch (type) {
            case 1:
                Set(1 + al * A, -2 * cs, 1 - al * A, 1 + al / A, -2 * cs, 1 - al / A);
                break;
            case 2:
                Set(A * ((A + 1) - (A - 1) * cs + r), 2 * A * ((A - 1) - (A + 1) * cs),
                    A * ((A + 1) - (A - 1) * cs - r), (A + 1) + (A - 1) * cs + r,
                    -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - r);
                break;
            case 3:
                Set(A * ((A + 1) + (A - 1) * cs + r), -2 * A * ((A - 1) + (A + 1) * cs),
                    A * ((A + 1) + (A - 1) * cs - r), (A + 1) - (A - 1) * cs + r,
                    2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - r);
                break;
            case 4:
                Set((1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + al, -2 * cs, 1 - al);
                break;
            default:
                Set((1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + al, -2 * cs, 1 - al);
                break;
        }
    }
    void Set(double b0, double b1, double b2, double a0, double a1, double a2) {
        b[0] = b0, b[1] = b1, b[2] = b2, a[0] = a0, a[1] = a1, a[2] = a2;
    }
    double Step(double x) {
        // Dividing by a[0] here lets Set take coefficients that are not normalised.
        const double y = (b[0] * x + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2) / a[0];
        // The older value moves first; in the other order x2 and y2 would receive the new sample.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// Field 0 is the type, 1 the frequency, 2 the gain and 3 the Q. Band 3, field 2 gives 0x0100 +
// 0x30 + 2 = 0x0132.
uint32_t BandId(uint32_t band, uint32_t field) {
    return 0x0100 + 0x10 * band + field;
}

// Compares bytes rather than numbers, so even a change in the last bit of a sample fails.
TEST(DspEngine, DefaultsAndDisabledPassBitExact) {
    for (bool isFloat : {false, true}) {
        SCOPED_TRACE(isFloat ? "float" : "pcm16");
        const uint32_t channels = isFloat ? 8 : 2;
        Engine e(Format(isFloat, channels));
        ASSERT_TRUE(e.Ok());
        auto in = e.Encode(Noise(channels * 1000, 1.0));
        if (isFloat) {
            // Values only floats can hold must survive too.
            const float odd[] = {1.0e-40f, -3.5f, 1.0f / 3.0f};
            // The first value is subnormal, so arithmetic that flushes such values to zero would
            // show up here.
            memcpy(&in[0], odd, sizeof(odd));
        }
        // Ids of other controls are accepted and change nothing.
        EXPECT_TRUE(e.Set({{2800, 5.0}, {2821, -1.0}, {BandId(2, 2), 0.0}}));
        EXPECT_EQ(e.ProcessBytes(in, 256), in);

        EXPECT_TRUE(e.Set({{0x0001, 6.0}, {BandId(0, 0), 4}, {0x0200, 1}}));
        // Proves that the settings take effect; without this, the disabled case below could pass
        // for settings that were ignored.
        EXPECT_NE(e.ProcessBytes(in, 256), in);
        EXPECT_TRUE(e.Enable(0));
        EXPECT_EQ(e.ProcessBytes(in, 256), in);
    }
}

TEST(DspEngine, GainsFollowTheirDecibelsAndClamp) {
    // The last two rows lie outside the range: 100 dB must stop at 24 and -100 dB at -60.
    struct Case {
        uint32_t id;
        double value, expectedDb;
    } cases[] = {
        {0x0001, 6.0, 6.0}, {0x0002, -12.5, -12.5}, {0x0001, 100.0, 24.0}, {0x0002, -100.0, -60.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Engine e(Format(true, 2));
        ASSERT_TRUE(e.Set({{c.id, c.value}}));
        // Kept low so that the largest gain stays inside full scale: 24 dB is a factor of about
        // 15.8, which takes 0.01 to 0.158.
        auto in = Noise(2 * 512, 0.01);
        auto out = e.Run(in);
        const double g = std::pow(10.0, c.expectedDb / 20.0);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[i], in[i] * g, 1e-6 * g);
    }
}

TEST(DspEngine, BandsMatchReferenceFilters) {
    // type, band, frequency, gain, Q
    struct Case {
        int type;
        uint32_t band;
        double freq, gain, q;
    } cases[] = {{1, 3, 1000, 9, 1.4},
                 {2, 0, 120, -6, 0.707},
                 {3, 6, 8000, 4.5, 0.9},
                 {4, 5, 3000, 0, 0.707},
                 {5, 1, 200, 0, 2.0}};
    const double fs = 44100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // One channel, so that a single reference filter can follow the output sample by sample.
        Engine e(Format(true, 1, 44100));
        ASSERT_TRUE(e.Set({{BandId(c.band, 0), double(c.type)},
                           {BandId(c.band, 1), c.freq},
                           {BandId(c.band, 2), c.gain},
                           {BandId(c.band, 3), c.q}}));
        auto in = Noise(4096, 0.25);
        // 4096 frames make twelve blocks of 333 and one of 100, so the filter state has to carry
        // across uneven block edges.
        auto out = e.Run(in, 333);
        RefBiquad ref(c.type, fs, c.freq, c.gain, c.q);
        for (size_t i = 0; i < in.size(); ++i) {
            // The input is narrowed to float first because Encode did the same; the reference must
            // see exactly what the engine saw.
            ASSERT_NEAR(out[i], ref.Step(static_cast<float>(in[i])), 1e-6) << i;
        }
    }
}

TEST(DspEngine, PeakingBandGivesItsGainAtCentre) {
    for (double gain : {9.0, -12.0}) {
        Engine e(Format(true, 1));
        // Type and frequency are left at their defaults, so this also checks that band 3 starts as
        // a peaking filter.
        ASSERT_TRUE(e.Set({{BandId(3, 2), gain}, {BandId(3, 3), 2.0}}));  // band 3: 1000 Hz
        std::vector<double> in(48000);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = 0.1 * std::sin(2 * kPi * 1000 * static_cast<double>(i) / 48000.0);
        auto out = e.Run(in);
        double peak = 0;
        // Skips the first half second, in which the filter settles. At 48 samples per cycle a
        // sample falls right on the crest, so the largest sample is the true peak.
        for (size_t i = 24000; i < out.size(); ++i)
            peak = std::max(peak, std::fabs(out[i]));
        EXPECT_NEAR(Db(peak / 0.1), gain, 0.02);
    }
}

TEST(DspEngine, LimiterHoldsTheCeiling) {
    for (bool isFloat : {false, true}) {
        Engine e(Format(isFloat, 2));
        ASSERT_TRUE(e.Set({{0x0200, 1}, {0x0201, -6.0}, {0x0202, 50}, {0x0001, 12.0}}));
        std::vector<double> in(2 * 9600);
        // The integer division i / 2 gives both samples of a frame the same time, so both channels
        // carry the same sine.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = 0.5 * std::sin(2 * kPi * 440 * static_cast<double>(i / 2) / 48000.0);
        auto out = e.Run(in, 100);
        // About 0.501, plus room for rounding: a hair for float, one whole step for 16-bit.
        const double ceiling = std::pow(10.0, -6.0 / 20.0) + (isFloat ? 1e-6 : 1.0 / 32768);
        double peak = 0;
        for (double y : out)
            peak = std::max(peak, std::fabs(y));
        EXPECT_LE(peak, ceiling);
        // The lower bound catches a limiter that keeps the ceiling by turning the signal down too
        // far or muting it.
        EXPECT_GT(peak, 0.95 * std::pow(10.0, -6.0 / 20.0));
        float gr = 0;
        ASSERT_EQ(ALGMETERS_Float_Get(e.Meters(), 16, &gr), 1);
        // 0.5 * 4 against a ceiling of 0.5: about 12 dB.
        EXPECT_NEAR(gr, 12.0, 0.5);
    }
}

TEST(DspEngine, SmoothingRampsOverTheGivenTime) {
    // At 48000 Hz, 10 ms are 480 frames and the default 20 ms are 960. With begin at 0 there is no
    // ramp, so the first frame must already hold the target.
    struct Case {
        uint32_t begin, ms, rampFrames;
    } cases[] = {{1, 10, 480}, {1, 0, 960}, {0, 10, 0}};  // 0 ms: the 20 ms default
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        Engine e(Format(true, 1));
        // Sent before the gain, so that the gain change which follows is the one that ramps.
        ASSERT_TRUE(e.Smoothing(c.begin, c.ms));
        ASSERT_TRUE(e.Set({{0x0002, -6.0}}));
        auto out = e.Run(std::vector<double>(2000, 0.5), 100);
        // Narrowed to float because the engine writes floats and the comparison below is exact.
        const double target = static_cast<float>(0.5 * std::pow(10.0, -6.0 / 20.0));
        for (uint32_t i = 0; i < out.size(); ++i) {
            // A ramp of 480 frames lands on its target at index 479, and each later sample must
            // equal it exactly.
            if (i + 1 >= c.rampFrames) {
                ASSERT_EQ(out[i], target) << i;
            } else {
                ASSERT_GT(out[i], target) << i;
                // Frame 0 has to be below 0.5 already, so the ramp moves from its first frame. The
                // small margin lets neighbouring samples be equal.
                ASSERT_LT(out[i], i == 0 ? 0.5 : out[i - 1] + 1e-12) << i;
            }
        }
    }
}

TEST(DspEngine, BlockSizeDoesNotChangeTheOutput) {
    for (bool isFloat : {false, true}) {
        std::vector<std::vector<unsigned char>> results;
        // Each half of the input has 2500 frames: blocks of 7 leave a last block of one frame, and
        // 5000 takes a half in one call.
        for (uint32_t block : {1u, 7u, 64u, 1000u, 5000u}) {
            Engine e(Format(isFloat, 3));
            std::vector<std::pair<uint32_t, double>> params = {
                {0x0001, 3}, {0x0200, 1}, {0x0201, -3}, {0x0202, 20}, {0x0002, -1}};
            for (uint32_t b = 0; b < 8; ++b) {
                // The types cycle through 1 to 5, so the eight bands cover every filter type, with
                // gains alternating between -4 and 5 dB.
                params.push_back({BandId(b, 0), double(1 + b % 5)});
                params.push_back({BandId(b, 2), b % 2 ? 5.0 : -4.0});
            }
            ASSERT_TRUE(e.Set(params));
            ASSERT_TRUE(e.Smoothing(1, 30));
            auto in = e.Encode(Noise(3 * 5000, 0.8));
            // The cut lies at frame 2500 for every block size, so the new settings meet the same
            // sample each time. For float that is byte 3 * 2500 * 4 = 30000.
            auto first =
                e.ProcessBytes({in.begin(), in.begin() + 3 * 2500 * (isFloat ? 4 : 2)}, block);
            // A ramp that starts mid-stream.
            ASSERT_TRUE(e.Set({{BandId(3, 1), 3000}, {0x0002, -8}, {BandId(5, 3), 4}}));
            auto second =
                e.ProcessBytes({in.begin() + 3 * 2500 * (isFloat ? 4 : 2), in.end()}, block);
            first.insert(first.end(), second.begin(), second.end());
            results.push_back(first);
        }
        // Everything is compared byte for byte with the run that used blocks of one frame.
        for (size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[i], results[0]) << i;
    }
}

TEST(DspEngine, RefusesWhatItCannotProcess) {
    auto ok = Format(false, 2);
    struct Case {
        const char* what;
        ALGFX_AUDIO_FORMAT in, out;
    };
    std::vector<Case> cases;
    // Starts from a valid format and applies one change. With both false only the input changes,
    // so the two formats disagree although each may be valid alone.
    auto with = [&](const char* what, auto change, bool both = true) {
        ALGFX_AUDIO_FORMAT f = ok;
        change(f);
        cases.push_back({what, f, both ? f : ok});
    };
    with("no channels", [](ALGFX_AUDIO_FORMAT& f) { f.m_nChannels = 0; });
    // The increment follows the channel count, 9 * 2 = 18, so that it cannot be the reason for the
    // refusal.
    with("nine channels", [](ALGFX_AUDIO_FORMAT& f) { f.m_nChannels = 9, f.m_nIncrement = 18; });
    with("rate too low", [](ALGFX_AUDIO_FORMAT& f) { f.m_nSampleRate = 7999; });
    with("rate too high", [](ALGFX_AUDIO_FORMAT& f) { f.m_nSampleRate = 192001; });
    with("24-bit pcm", [](ALGFX_AUDIO_FORMAT& f) { f.m_nBitsPerSample = 24, f.m_nSampleSize = 3; });
    with("16-bit float", [](ALGFX_AUDIO_FORMAT& f) { f.m_nType = 0; });
    with("increment below sample", [](ALGFX_AUDIO_FORMAT& f) { f.m_nIncrement = 1; });
    with("version 0", [](ALGFX_AUDIO_FORMAT& f) { f.m_nVersion = 0; });
    with(
        "channel mismatch", [](ALGFX_AUDIO_FORMAT& f) { f.m_nChannels = 1, f.m_nIncrement = 2; },
        false);
    with(
        "rate mismatch", [](ALGFX_AUDIO_FORMAT& f) { f.m_nSampleRate = 44100; }, false);
    for (const auto& c : cases) {
        HALGFX h = 0;
        EXPECT_EQ(ALGFX_Initialize(&h, 0, "ZAM", &c.in, &c.out, 0, 0, 0, 0, 0, 0), 0) << c.what;
        // A refused initialisation must leave the caller's handle untouched.
        EXPECT_EQ(h, 0u) << c.what;
    }
    HALGFX h = 0;
    EXPECT_EQ(ALGFX_Initialize(nullptr, 0, "ZAM", &ok, &ok, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(ALGFX_Initialize(&h, 0, "ZAM", nullptr, &ok, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(ALGFX_Initialize(&h, 4, "ZAM", &ok, &ok, 0, 0, 0, 0, 0, 0), 0);
    // This value was not handed out by ALGMETERS_Initialize, so it must be refused; 0 is accepted
    // and means no meters.
    EXPECT_EQ(ALGFX_Initialize(&h, 0, "ZAM", &ok, &ok, 0x7777, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(h, 0u);
    // Forged and stale handles find nothing.
    EXPECT_EQ(ALGFX_Process(0x12345, nullptr, nullptr, 0), 0);
    ASSERT_EQ(ALGFX_Initialize(&h, 0, "ZAM", &ok, &ok, 0, 0, 0, 0, 0, 0), 1);
    ASSERT_EQ(ALGFX_Uninitialize(h), 1);
    // ALGFX_Uninitialize takes the handle by value, so h still holds a number that was valid a
    // moment ago. A second release and a later call must both fail.
    EXPECT_EQ(ALGFX_Uninitialize(h), 0);
    EXPECT_EQ(ALGFX_SetParametersArray(h, nullptr, nullptr, 0), 0);
}

TEST(DspEngine, CommandsCheckRecordSizes) {
    Engine e(Format(false, 2));
    AlgGlobalEnableCmd en{1, 0};
    AlgSmoothingCmd sm{1, 0, 1, 5};
    double gain = -6.0;
    AlgSystemVolumeChangedCmd vol{2, 0, &gain, 1, 0};
    // Each record is one byte short of its full size and must be refused, as must a null record
    // with the right size.
    EXPECT_EQ(ALGFX_SetCommand(e.Handle(), 0, &en, sizeof(en) - 1), 0);
    EXPECT_EQ(ALGFX_SetCommand(e.Handle(), 1, &sm, sizeof(sm) - 1), 0);
    EXPECT_EQ(ALGFX_SetCommand(e.Handle(), 2, &vol, sizeof(vol) - 1), 0);
    EXPECT_EQ(ALGFX_SetCommand(e.Handle(), 0, nullptr, sizeof(en)), 0);
    // An unknown command is accepted and ignored rather than reported as an error.
    EXPECT_EQ(ALGFX_SetCommand(e.Handle(), 42, nullptr, 0), 1);
    EXPECT_EQ(ALGFX_SetCommand(e.Handle(), 2, &vol, sizeof(vol)), 1);
    float v = 0;
    ASSERT_EQ(ALGMETERS_Float_Get(e.Meters(), 17, &v), 1);
    EXPECT_EQ(v, -6.0f);
    // The volume is shown, not applied.
    auto in = e.Encode(Noise(2 * 100, 0.5));
    EXPECT_EQ(e.ProcessBytes(in, 100), in);
}

TEST(DspEngine, ReinitialisationKeepsOrRestoresSettings) {
    // Types 0 and 1 bring back the defaults, while 2 and 3 keep what was set; -20 dB then shows as
    // a factor of 0.1.
    struct Case {
        uint32_t type;
        bool gainKept;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Engine e(Format(true, 2));
        const HALGFX before = e.Handle();
        ASSERT_TRUE(e.Set({{0x0002, -20.0}}));
        ASSERT_TRUE(e.Reinit(c.type));
        // The handle must not change, so holders of the old value can go on using it.
        EXPECT_EQ(e.Handle(), before);
        auto in = Noise(2 * 64, 0.5);
        auto out = e.Run(in);
        EXPECT_NEAR(out[5], in[5] * (c.gainKept ? 0.1 : 1.0), 1e-6);
    }
}

TEST(DspEngine, MetersReadSetAndReset) {
    Engine e(Format(false, 2));
    const HALGMETERS m = e.Meters();
    std::vector<double> in(2 * 300, 0.0);
    // Even indices are channel 0: its frames alternate between 0.25 and -0.5, so its peak comes
    // from a negative sample. Channel 1 stays silent.
    for (size_t i = 0; i < in.size(); i += 2)
        in[i] = (i % 4 ? -0.5 : 0.25);
    ASSERT_TRUE(e.Set({{0x0002, -6.0}}));
    e.Run(in, 100);

    float v = 1;
    ASSERT_EQ(ALGMETERS_Float_Get(m, 0, &v), 1);  // input peak, channel 0
    EXPECT_NEAR(v, Db(0.5), 0.01);
    ASSERT_EQ(ALGMETERS_Float_Get(m, 9, &v), 1);  // output peak, channel 1
    // Silence reads as a floor of -200 dB rather than minus infinity, and a reset meter returns to
    // the same floor.
    EXPECT_EQ(v, -200.0f);
    ASSERT_EQ(ALGMETERS_Float_GetAndReset(m, 8, &v), 1);  // output peak, channel 0
    EXPECT_NEAR(v, Db(0.5) - 6.0, 0.01);
    ASSERT_EQ(ALGMETERS_Float_Get(m, 8, &v), 1);
    EXPECT_EQ(v, -200.0f);
    ASSERT_EQ(ALGMETERS_Float_Set(m, 8, -3.0f), 1);
    ASSERT_EQ(ALGMETERS_Float_GetAndSet(m, 8, -200.0f, &v), 1);
    EXPECT_NEAR(v, -3.0f, 1e-4);

    int32_t frames = 0;
    // Three blocks of 100 frames add up to 300. The swap returns 300 and leaves 5; the reset
    // returns 5 and leaves 0.
    ASSERT_EQ(ALGMETERS_Int_GetAndSet(m, 0, 5, &frames), 1);
    EXPECT_EQ(frames, 300);
    ASSERT_EQ(ALGMETERS_Int_GetAndReset(m, 0, &frames), 1);
    EXPECT_EQ(frames, 5);
    ASSERT_EQ(ALGMETERS_Int_Get(m, 0, &frames), 1);
    EXPECT_EQ(frames, 0);

    // Indices past the end, a null result pointer and an unknown meter handle are all refused.
    EXPECT_EQ(ALGMETERS_Float_Get(m, 18, &v), 0);
    EXPECT_EQ(ALGMETERS_Int_Get(m, 2, &frames), 0);
    EXPECT_EQ(ALGMETERS_Float_Get(m, 0, nullptr), 0);
    EXPECT_EQ(ALGMETERS_Float_Get(m + 1000, 0, &v), 0);
}

// Settings and meters cross threads while audio runs; the last settings
// published are the ones the audio thread ends up with.
TEST(DspEngine, ControlThreadChangesWhileAudioRuns) {
    Engine e(Format(true, 2));
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        auto in = Noise(2 * 64, 0.5);
        while (!stop.load())
            e.Run(in, 64);
    });
    float v;
    // Gains run from 0 to -39 dB and the band gains from 0 to 6 dB. The outputs of this phase are
    // not checked; the calls only have to succeed while audio runs.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(
            e.Set({{0x0002, -(i % 40)}, {BandId(static_cast<uint32_t>(i % 8), 2), double(i % 7)}}));
        ALGMETERS_Float_GetAndReset(e.Meters(), 8, &v);
    }
    // Settles on known values: with each band flat at 0 dB only the -20 dB gain is left, a factor
    // of 0.1.
    ASSERT_TRUE(e.Set({{0x0002, -20.0}}));
    for (uint32_t b = 0; b < 8; ++b)
        ASSERT_TRUE(e.Set({{BandId(b, 2), 0.0}}));
    stop.store(true);
    audio.join();
    // After the join this thread is the only one processing, and its run must already use the last
    // settings.
    auto in = Noise(2 * 64, 0.5);
    auto out = e.Run(in);
    EXPECT_NEAR(out[3], in[3] * 0.1, 1e-6);
}

TEST(DspEngine, DumpWritesTheSettingsToTheLog) {
    Engine e(Format(false, 2));
    ASSERT_TRUE(e.Set({{BandId(2, 2), 3.5}, {0x0201, -4.25}}));
    // Started after the settings are sent, so the captured text comes from the dump and not from
    // setting them.
    zplatform::StartLogCapture();
    EXPECT_EQ(ALGFX_Dump(e.Handle(), 0), 1);
    auto lines = zplatform::StopLogCapture();
    std::string text;
    for (const auto& l : lines)
        text += l.tag + ": " + l.text + "\n";
    // Only the gain of band 2 was set, so this line also pins its defaults: type 1, 400 Hz and a Q
    // of 0.707.
    EXPECT_NE(text.find("ZelmDsp: band 2: type 1 freq 400.00 Hz gain 3.50 dB Q 0.707"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("threshold -4.25 dBFS"), std::string::npos) << text;
    EXPECT_EQ(ALGFX_Dump(e.Handle() + 1, 0), 0);
}

TEST(DspEngine, NonFiniteInputDoesNotSilenceTheChannel) {
    Engine e(Format(true, 1));
    ASSERT_TRUE(e.Set({{BandId(1, 2), 6.0}, {BandId(6, 0), 4}}));
    auto in = Noise(1024, 0.5);
    // A recursive filter feeds its output back, so one NaN left in its state would spoil every
    // later sample.
    in[100] = std::nan("");
    in[101] = INFINITY;
    auto out = e.Run(in, 64);
    // The bad samples sit in the second block of 64, frames 64 to 127; from the next block on the
    // output must be finite again.
    for (size_t i = 128; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out[i])) << i;
}

TEST(DspEngine, ConvertsBetweenSampleTypes) {
    for (bool floatIn : {true, false}) {
        for (double gainDb : {0.0, -6.0}) {  // pass-through and processing paths
            SCOPED_TRACE(std::string(floatIn ? "float in " : "pcm16 in ") + std::to_string(gainDb));
            const auto fin = Format(floatIn, 2), fout = Format(!floatIn, 2);
            HALGFX h = 0;
            ASSERT_EQ(ALGFX_Initialize(&h, 0, "ZAM", &fin, &fout, 0, 0, 0, 0, 0, 0), 1);
            const uint32_t id = 0x0002;
            ASSERT_EQ(ALGFX_SetParametersArray(h, &id, &gainDb, 1), 1);
            // Out-of-range input must clamp: -1.5 becomes -32768 and 1.0 becomes 32767. At 0 dB,
            // 3.0e-5 * 32768 is about 0.98 and rounds to 1.
            std::vector<float> f = {0.5f, -1.5f, 1.0f, -1.0f, 0.25f, 3.0e-5f};
            std::vector<int16_t> p = {16384, -32768, 32767, -32768, 8192, 1};
            std::vector<float> fo(f.size());
            std::vector<int16_t> po(p.size());
            // The cast gives both branches a common type; float and int16_t pointers have none.
            void* in = floatIn ? static_cast<void*>(f.data()) : p.data();
            void* out = floatIn ? static_cast<void*>(po.data()) : fo.data();
            const uint32_t inSize = floatIn ? 4 : 2, outSize = floatIn ? 2 : 4;
            // The six values are three stereo frames, so channel 1 starts one sample after channel
            // 0.
            ALGFX_BUFFER bi[2] = {{1, in, 3, 0}, {1, static_cast<char*>(in) + inSize, 3, 0}};
            ALGFX_BUFFER bo[2] = {{1, out, 3, 0}, {1, static_cast<char*>(out) + outSize, 3, 0}};
            ASSERT_EQ(ALGFX_Process(h, bi, bo, 0), 1);
            const double g = std::pow(10.0, gainDb / 20.0);
            for (size_t i = 0; i < f.size(); ++i) {
                if (floatIn) {
                    // Rounds as Encode does, with the gain applied before rounding, so the 16-bit
                    // result must match exactly.
                    const double want = std::floor(f[i] * g * 32768.0 + 0.5);
                    EXPECT_EQ(po[i], std::max(-32768.0, std::min(32767.0, want))) << i;
                } else {
                    EXPECT_FLOAT_EQ(fo[i], static_cast<float>(p[i] / 32768.0 * g)) << i;
                }
            }
            ALGFX_Uninitialize(h);
        }
    }
}

}  // namespace
