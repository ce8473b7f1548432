/*
 * Carries settings from the control threads to the audio thread and runs the audio through gain,
 * filters and limiter. Control calls edit a private copy and publish it whole; the next Process
 * call takes the newest copy and either jumps to it or starts a ramp from the values now in use.
 * Process then copies the block when the chain is off or changes nothing, and otherwise converts
 * it to double in chunks, works on them in place and converts back. Initialize has to succeed
 * first, as it sets the format, the slots and the filter states that the rest relies on.
 */
#include "DspEngine.h"

#include <android/log.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZelmDsp {

namespace {

// Slot indices 0 to 2 fit in the low two bits, so bit 2 is free to mark a copy not yet taken;
// masking with 3 recovers the index.
constexpr uint32_t kFreshBit = 4;
constexpr const char* kLogTag = "ZelmDsp";

// 0 dB gives exactly 1.0, which ComputeIdentity relies on when it compares gains for equality; -6
// dB gives about 0.501.
double DbToLin(double db) {
    return std::pow(10.0, db / 20.0);
}

// The channel limit guards the fixed per-channel arrays. m_nIncrement is the byte step from one
// sample of a channel to its next, so it must cover at least one sample; interleaved 16-bit stereo
// has a step of 4.
bool FormatSupported(const ALGFX_AUDIO_FORMAT& f) {
    const bool pcm16 = f.m_nType == 1 && f.m_nBitsPerSample == 16 && f.m_nSampleSize == 2;
    const bool flt = f.m_nType == 0 && f.m_nBitsPerSample == 32 && f.m_nSampleSize == 4;
    return f.m_nVersion >= 1 && (pcm16 || flt) && f.m_nChannels >= 1 &&
           f.m_nChannels <= kMaxChannels && f.m_nSampleRate >= 8000 && f.m_nSampleRate <= 192000 &&
           f.m_nIncrement >= f.m_nSampleSize;
}

}  // namespace

bool CDspEngine::FormatsSupported(const ALGFX_AUDIO_FORMAT* in, const ALGFX_AUDIO_FORMAT* out) {
    // The sample type may change from input to output; channel count and
    // rate may not (no mixing or resampling here).
    return in != nullptr && out != nullptr && FormatSupported(*in) && FormatSupported(*out) &&
           in->m_nChannels == out->m_nChannels && in->m_nSampleRate == out->m_nSampleRate;
}

CDspEngine::CDspEngine() = default;

bool CDspEngine::Initialize(uint32_t initType, bool fresh, const char* effectName,
                            const ALGFX_AUDIO_FORMAT* in, const ALGFX_AUDIO_FORMAT* out,
                            std::shared_ptr<CEngineMeters> meters) {
    // This check and the format check below both come before the first write to a member, so a
    // refused call leaves the instance as it was.
    if (initType > eAlgInit_ResetStates)
        return false;
    // A newly built instance has no channels and a rate of 0. Keeping those for a ResetStates call
    // would make Process refuse every block.
    if (fresh)
        initType = eAlgInit_FullInit;
    if (initType != eAlgInit_ResetStates) {
        if (!FormatsSupported(in, out))
            return false;
        m_formatIn = *in;
        m_formatOut = *out;
        m_nChannels = in->m_nChannels;
        m_dSampleRate = in->m_nSampleRate;
        m_bFloatIn = in->m_nType == 0;
        m_bFloatOut = out->m_nType == 0;
        if (initType != eAlgInit_UpdateFormat)
            m_control = Settings();
        // At most 64 bytes are read, so a longer name is cut. A null name keeps the previous one.
        if (effectName != nullptr)
            m_strEffectName.assign(effectName, strnlen(effectName, 64));
    }
    // The shared pointer keeps the meters alive, while the raw pointer is what the other methods
    // test and use. It may be null, and metering is then skipped.
    m_spMeters = std::move(meters);
    m_pMeters = m_spMeters.get();

    // Nothing runs on the audio side now: take the settings as they are,
    // without a ramp.
    for (auto& slot : m_slots)
        slot = m_control;
    // The writer, the shared word and the reader must hold three different slots at all times. The
    // fresh bit starts clear, so the first Process call does not apply these settings a second
    // time.
    m_nWriteSlot = 0;
    m_nShared.store(1);
    m_nReadSlot = 2;
    m_bRamping = false;
    m_active = m_control;
    TargetValues(m_active, m_to);
    // Band activity and coefficients are worked out from m_cur, so the three value sets have to be
    // filled before the calls below.
    std::copy(m_to, m_to + eR_Count, m_cur);
    std::copy(m_to, m_to + eR_Count, m_from);
    // Per-sample decay of the limiter's gain error. A release of 100 ms at 48000 Hz spans 4800
    // samples, after which about 37% of the distance to the wanted gain is left.
    m_dReleaseCoeff = std::exp(-1.0 / (m_active.limiterReleaseMs * 0.001 * m_dSampleRate));
    UpdateBandActivity();
    UpdateCoefficients();
    ResetStates();
    return true;
}

bool CDspEngine::SetParameters(const uint32_t* ids, const double* values, uint32_t count) {
    if (count == 0)
        return true;
    if (ids == nullptr || values == nullptr)
        return false;
    // The whole batch goes into the control copy before one Publish, so the audio thread sees all
    // of the changes together or none of them.
    for (uint32_t i = 0; i < count; ++i)
        ApplyParameter(m_control, ids[i], values[i]);
    Publish();
    return true;
}

bool CDspEngine::SetCommand(uint32_t cmdId, const void* record, uint32_t size) {
    switch (cmdId) {
        case eAlgCmd_GlobalEnable: {
            AlgGlobalEnableCmd cmd;
            if (record == nullptr || size < sizeof(cmd))
                return false;
            // Copying into a local lets the record have any alignment. A record larger than the
            // structure is accepted and its extra bytes are ignored.
            memcpy(&cmd, record, sizeof(cmd));
            m_control.enabled = cmd.m_nEnable != 0;
            break;
        }
        case eAlgCmd_Smoothing: {
            // Every smoothing type is carried out as a parameter ramp.
            AlgSmoothingCmd cmd;
            if (record == nullptr || size < sizeof(cmd))
                return false;
            memcpy(&cmd, record, sizeof(cmd));
            // Zero makes ApplyTarget jump instead of ramping. A start command without a duration
            // takes the default, and longer durations are capped.
            m_control.smoothingMs =
                cmd.m_nBegin == 0
                    ? 0
                    : (cmd.m_nMS == 0 ? kDefaultSmoothingMs : std::min(cmd.m_nMS, kMaxSmoothingMs));
            break;
        }
        case eAlgCmd_SystemVolumeChanged: {
            // Shown as a meter only: the host applies the volume itself.
            AlgSystemVolumeChangedCmd cmd;
            if (record == nullptr || size < sizeof(cmd))
                return false;
            memcpy(&cmd, record, sizeof(cmd));
            // An empty list counts as success and leaves the meter alone. Otherwise the first
            // entry alone is shown, and the case returns without Publish because no setting has
            // changed.
            if (cmd.m_nCount == 0)
                return true;
            if (cmd.m_pVolumeDB == nullptr || std::isnan(cmd.m_pVolumeDB[0]))
                return false;
            if (m_pMeters != nullptr)
                m_pMeters->SetSystemVolume(static_cast<float>(cmd.m_pVolumeDB[0]));
            return true;
        }
        default:
            return true;  // commands of other engines
    }
    Publish();
    return true;
}

// Prints the settings last requested on the control side. The audio thread may still be ramping
// towards them or may not have taken them yet.
void CDspEngine::Dump() const {
    const Settings& s = m_control;
    __android_log_print(
        ANDROID_LOG_INFO, kLogTag,
        "engine %s: %s in %s out ch %u sr %u enabled %d smoothing %u ms in %.2f dB out %.2f dB",
        m_strEffectName.c_str(), m_bFloatIn ? "flt" : "pcm", m_bFloatOut ? "flt" : "pcm",
        m_nChannels, static_cast<unsigned>(m_dSampleRate), s.enabled ? 1 : 0, s.smoothingMs,
        s.inputGainDb, s.outputGainDb);
    for (uint32_t b = 0; b < kBands; ++b) {
        __android_log_print(ANDROID_LOG_INFO, kLogTag,
                            "band %u: type %d freq %.2f Hz gain %.2f dB Q %.3f", b, s.bands[b].type,
                            s.bands[b].freqHz, s.bands[b].gainDb, s.bands[b].q);
    }
    __android_log_print(ANDROID_LOG_INFO, kLogTag,
                        "limiter: enabled %d threshold %.2f dBFS release %.2f ms",
                        s.limiterEnabled ? 1 : 0, s.limiterThresholdDb, s.limiterReleaseMs);
}

void CDspEngine::Publish() {
    m_slots[m_nWriteSlot] = m_control;
    // The release half makes the slot's contents visible before its index, and the acquire half
    // makes the slot handed back ready for reuse. Starting from write slot 0 and shared slot 1,
    // the shared word becomes 4 and the writer moves to slot 1. If a second Publish comes before
    // Process, the writer gets slot 0 back and the untaken copy is later overwritten, so the
    // newest settings win.
    const uint32_t old = m_nShared.exchange(m_nWriteSlot | kFreshBit, std::memory_order_acq_rel);
    m_nWriteSlot = old & 3u;
}

// Frequency and Q are kept as logarithms so that a ramp moves in equal ratios: halfway from 100 Hz
// to 10000 Hz is 1000 Hz. Both must be positive. The order within a band has to match the indices
// used in UpdateCoefficients.
void CDspEngine::TargetValues(const Settings& s, double* v) const {
    v[eR_In] = DbToLin(s.inputGainDb);
    v[eR_Out] = DbToLin(s.outputGainDb);
    v[eR_Threshold] = DbToLin(s.limiterThresholdDb);
    for (uint32_t b = 0; b < kBands; ++b) {
        v[eR_Band + 3 * b] = s.bands[b].gainDb;
        v[eR_Band + 3 * b + 1] = std::log(s.bands[b].freqHz);
        v[eR_Band + 3 * b + 2] = std::log(s.bands[b].q);
    }
}

void CDspEngine::ApplyTarget(const Settings& target) {
    const bool limiterWasOn = m_active.limiterEnabled;
    // Band types, the enable flag and the limiter switch take effect at once; gains, threshold,
    // frequency and Q are what can ramp.
    m_active = target;
    // The limiter gain is not updated while the limiter is off, so it would start from an outdated
    // reduction.
    if (m_active.limiterEnabled && !limiterWasOn)
        m_dLimiterGain = 1.0;
    m_dReleaseCoeff = std::exp(-1.0 / (m_active.limiterReleaseMs * 0.001 * m_dSampleRate));

    double to[eR_Count];
    TargetValues(target, to);
    // Compared with the present target, not the present value, so publishing an unrelated change
    // during a ramp does not restart it.
    const bool changed = !std::equal(to, to + eR_Count, m_to);
    // For example, 20 ms at 48000 Hz is 960 frames.
    const uint32_t len =
        static_cast<uint32_t>(static_cast<double>(target.smoothingMs) * m_dSampleRate / 1000.0);
    if (changed && len > 0) {
        // Starting from m_cur lets a new target arriving in mid-ramp continue from the values
        // reached so far instead of stepping back to the old start.
        std::copy(m_cur, m_cur + eR_Count, m_from);
        std::copy(to, to + eR_Count, m_to);
        m_nRampPos = 0;
        m_nRampLen = len;
        m_bRamping = true;
    } else if (changed || (m_bRamping && len == 0)) {
        // Also reached when smoothing is switched off during a ramp: the target is the same, but
        // the rest of the ramp is dropped. EndRamp refreshes activity and coefficients itself,
        // hence the early return.
        std::copy(to, to + eR_Count, m_to);
        EndRamp();
        return;
    }
    // Needed even when no ramped value changed, because a band type or the limiter switch may
    // have. Activity goes first, since coefficients are computed for active bands only.
    UpdateBandActivity();
    UpdateCoefficients();
}

void CDspEngine::UpdateBandActivity() {
    for (uint32_t b = 0; b < kBands; ++b) {
        const int32_t type = m_active.bands[b].type;
        const uint32_t g = eR_Band + 3 * b;
        // A peaking or shelving band at 0 dB is the identity: skip it.
        const bool active =
            type != eBand_Off && (type >= eBand_LowPass || m_cur[g] != 0.0 || m_to[g] != 0.0 ||
                                  (m_bRamping && m_from[g] != 0.0));
        // The band last ran on older audio, or not at all, so its history does not belong to the
        // samples that come next.
        if (active && !m_bandActive[b]) {
            for (uint32_t c = 0; c < kMaxChannels; ++c)
                m_states[c][b] = BiquadState();
        }
        m_bandActive[b] = active;
    }
    // Every change of ramp, limiter, gains or bands ends here.
    m_bIdentity = ComputeIdentity();
}

void CDspEngine::UpdateCoefficients() {
    for (uint32_t b = 0; b < kBands; ++b) {
        // An inactive band keeps old coefficients, which does no harm because ProcessChunk skips
        // it too. UpdateBandActivity must therefore run before this whenever a band may wake up.
        if (!m_bandActive[b])
            continue;
        const uint32_t g = eR_Band + 3 * b;
        m_coeffs[b] = DesignBiquad(m_active.bands[b].type, m_dSampleRate, std::exp(m_cur[g + 1]),
                                   m_cur[g], std::exp(m_cur[g + 2]));
    }
}

void CDspEngine::EndRamp() {
    // Copying the target removes rounding left by interpolation, so that gains of exactly 1.0 and
    // 0 dB are recognised and the chain can return to pass-through.
    std::copy(m_to, m_to + eR_Count, m_cur);
    std::copy(m_to, m_to + eR_Count, m_from);
    // Cleared before UpdateBandActivity, which would otherwise count the chain as still ramping
    // and never report it as identity.
    m_bRamping = false;
    UpdateBandActivity();
    UpdateCoefficients();
}

void CDspEngine::ResetStates() {
    for (auto& channel : m_states) {
        for (auto& s : channel)
            s = BiquadState();
    }
    m_dLimiterGain = 1.0;
    // A running ramp is completed at its target, not put back to its start.
    if (m_bRamping)
        EndRamp();
}

bool CDspEngine::ComputeIdentity() const {
    if (m_bRamping || m_active.limiterEnabled || m_cur[eR_In] != 1.0 || m_cur[eR_Out] != 1.0) {
        return false;
    }
    return std::none_of(m_bandActive, m_bandActive + kBands, [](bool a) { return a; });
}

bool CDspEngine::Process(const ALGFX_BUFFER* in, ALGFX_BUFFER* out) {
    // Zero channels means that no Initialize call has succeeded yet. Refused blocks are counted
    // and the output is left untouched.
    if (in == nullptr || out == nullptr || m_nChannels == 0) {
        if (m_pMeters != nullptr)
            m_pMeters->CountRefused();
        return false;
    }
    uint32_t frames = UINT32_MAX;
    for (uint32_t c = 0; c < m_nChannels; ++c) {
        if (in[c].m_pData == nullptr || out[c].m_pData == nullptr) {
            if (m_pMeters != nullptr)
                m_pMeters->CountRefused();
            return false;
        }
        // The shortest buffer sets the length: 480 input frames and 256 output frames give 256,
        // and the rest is not touched.
        frames = std::min({frames, in[c].m_nFrames, out[c].m_nFrames});
    }

    // A relaxed look is enough because the exchange below does the ordering. The exchange returns
    // the old read slot without the fresh bit, so each published copy is applied once. This stands
    // before the zero-frame exit, so even an empty block takes up new settings.
    if (m_nShared.load(std::memory_order_relaxed) & kFreshBit) {
        const uint32_t old = m_nShared.exchange(m_nReadSlot, std::memory_order_acq_rel);
        m_nReadSlot = old & 3u;
        ApplyTarget(m_slots[m_nReadSlot]);
    }
    if (frames == 0)
        return true;

    // A ramp advances only in ProcessChunk, so it stands still while the engine is disabled.
    if (!m_active.enabled || m_bIdentity) {
        if (!CopyWhole(in, out, frames))
            CopyThrough(in, out, frames);
        m_bCopiedLast = true;
    } else {
        if (m_bCopiedLast) {
            // States left from before a pass-through stretch would click.
            for (auto& channel : m_states) {
                for (auto& s : channel)
                    s = BiquadState();
            }
            m_dLimiterGain = 1.0;
            m_bCopiedLast = false;
        }
        float inPeaks[kMaxChannels] = {}, outPeaks[kMaxChannels] = {};
        double minGain = 1.0;
        // The 64-bit counter cannot wrap when the frame count is close to the 32-bit limit. A
        // block of 600 frames is handled as 256, 256 and 88.
        for (uint64_t start = 0; start < frames; start += kChunk) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunk, frames - start));
            ReadChunk(in, start, n, inPeaks);
            ProcessChunk(n, minGain);
            WriteChunk(out, start, n, outPeaks);
        }
        if (m_pMeters != nullptr) {
            for (uint32_t c = 0; c < m_nChannels; ++c) {
                m_pMeters->RaiseInputPeak(c, inPeaks[c]);
                m_pMeters->RaiseOutputPeak(c, outPeaks[c]);
            }
            if (minGain < 1.0) {
                // A lowest gain of 0.5 is reported as about 6.02 dB of reduction.
                m_pMeters->RaiseGainReduction(static_cast<float>(-20.0 * std::log10(minGain)));
            }
        }
    }
    if (m_pMeters != nullptr)
        m_pMeters->AddFrames(frames);
    return true;
}

namespace {

// A sample as a value in [-1, 1) for 16-bit PCM; float samples as they are.
double LoadSample(const unsigned char* p, bool isFloat) {
    if (isFloat) {
        float v;
        memcpy(&v, p, sizeof(v));
        return v;
    }
    int16_t v;
    memcpy(&v, p, sizeof(v));
    return v / 32768.0;
}

// Stores a sample (16-bit PCM rounded and saturated, float not clipped) and
// returns the magnitude stored, for the peak meters.
double StoreSample(unsigned char* p, bool isFloat, double value) {
    if (isFloat) {
        const float v = static_cast<float>(value);
        memcpy(p, &v, sizeof(v));
        return std::fabs(v);
    }
    // 0.5 is stored as 16384, while 1.0 would be 32768 and is held at 32767. A value loaded from
    // 16-bit PCM and left unchanged comes back as the same integer.
    const double s = std::clamp(std::floor(value * 32768.0 + 0.5), -32768.0, 32767.0);
    const int16_t v = static_cast<int16_t>(s);
    memcpy(p, &v, sizeof(v));
    return std::fabs(s) / 32768.0;
}

}  // namespace

namespace {

// Peak magnitude per channel of an interleaved block in one pass. For
// channel counts that divide 8 (1, 2, 4, 8) the samples are taken 16 at a
// time into vector accumulators (GCC vector types: SSE2 or NEON where
// present, plain code elsewhere): sample k of a group belongs to channel
// k & (channels - 1), and so does sample k + 8. Other counts, and the tail,
// go one sample at a time.
constexpr uint32_t kGroup = 16;
typedef int16_t VPcm16 __attribute__((vector_size(16)));
typedef float VFloat __attribute__((vector_size(16)));

bool Vectorised(uint32_t channels) {
    // A power of two shares no bits with the number below it: 4 & 3 is 0, but 6 & 5 is 4.
    return channels <= 8 && (channels & (channels - 1)) == 0;
}

void PeaksPcm16(const unsigned char* p, size_t samples, uint32_t channels, float* peaks) {
    int32_t mag[kMaxChannels] = {};
    size_t i = 0;
    if (Vectorised(channels)) {
        // Accumulators in named variables, so that they stay in registers.
        VPcm16 h0 = {}, h1 = {}, l0 = {}, l1 = {};
        for (; i + kGroup <= samples; i += kGroup) {
            VPcm16 v0, v1;
            memcpy(&v0, p + i * 2, sizeof(v0));
            memcpy(&v1, p + i * 2 + sizeof(v0), sizeof(v1));
            // Highest and lowest values are tracked apart because -32768 has no positive
            // counterpart in 16 bits. Both start at 0, so the lowest is never positive.
            h0 = v0 > h0 ? v0 : h0;
            h1 = v1 > h1 ? v1 : h1;
            l0 = v0 < l0 ? v0 : l0;
            l1 = v1 < l1 ? v1 : l1;
        }
        int16_t hi[8], lo[8];
        const VPcm16 hh = h0 > h1 ? h0 : h1;
        const VPcm16 ll = l0 < l1 ? l0 : l1;
        memcpy(hi, &hh, sizeof(hi));
        memcpy(lo, &ll, sizeof(lo));
        for (uint32_t k = 0; k < 8; ++k) {
            int32_t& m = mag[k & (channels - 1)];
            // Widening to 32 bits before negating turns -32768 into 32768. With two channels, lane
            // 5 falls to channel 1.
            m = std::max({m, int32_t{hi[k]}, -int32_t{lo[k]}});
        }
    }
    // The tail can start at channel 0 because 16 samples are a whole number of frames for each
    // vectorised channel count; for other counts the loop starts at sample 0.
    for (uint32_t c = 0; i < samples; ++i, c = (c + 1 == channels ? 0 : c + 1)) {
        int16_t v;
        memcpy(&v, p + i * 2, sizeof(v));
        mag[c] = std::max(mag[c], std::abs(int32_t{v}));
    }
    for (uint32_t c = 0; c < channels; ++c)
        peaks[c] = static_cast<float>(mag[c] / 32768.0);
}

void PeaksFloat(const unsigned char* p, size_t samples, uint32_t channels, float* peaks) {
    float mag[kMaxChannels] = {};
    size_t i = 0;
    if (Vectorised(channels)) {
        // Accumulators in named variables, so that they stay in registers.
        VFloat m0 = {}, m1 = {}, m2 = {}, m3 = {};
        const auto raise = [](VFloat m, VFloat v) {
            // A NaN compares false and is passed over, as std::max does.
            m = v > m ? v : m;
            return -v > m ? -v : m;
        };
        for (; i + kGroup <= samples; i += kGroup) {
            VFloat v[4];
            memcpy(v, p + i * 4, sizeof(v));
            m0 = raise(m0, v[0]);
            m1 = raise(m1, v[1]);
            m2 = raise(m2, v[2]);
            m3 = raise(m3, v[3]);
        }
        float lanes[8];
        // m0 and m2 hold samples 0 to 3 and 8 to 11 of a group, which belong to the same channels,
        // as do m1 and m3. Folding them leaves eight lanes.
        const VFloat a = m0 > m2 ? m0 : m2;
        const VFloat b = m1 > m3 ? m1 : m3;
        memcpy(lanes, &a, sizeof(a));
        memcpy(lanes + 4, &b, sizeof(b));
        for (uint32_t k = 0; k < 8; ++k) {
            float& x = mag[k & (channels - 1)];
            x = std::max(x, lanes[k]);
        }
    }
    for (uint32_t c = 0; i < samples; ++i, c = (c + 1 == channels ? 0 : c + 1)) {
        float v;
        memcpy(&v, p + i * 4, sizeof(v));
        mag[c] = std::max(mag[c], std::fabs(v));
    }
    for (uint32_t c = 0; c < channels; ++c)
        peaks[c] = mag[c];
}

// True when the descriptors describe one densely interleaved buffer: channel
// c starts c samples after channel 0 and frames follow each other.
bool IsInterleaved(const ALGFX_BUFFER* b, const ALGFX_AUDIO_FORMAT& f, uint32_t channels) {
    if (f.m_nIncrement != f.m_nSampleSize * channels)
        return false;
    const auto* base = static_cast<const unsigned char*>(b[0].m_pData);
    for (uint32_t c = 1; c < channels; ++c) {
        // In 16-bit stereo, channel 1 must start 2 bytes after channel 0. Swapped or separate
        // channel buffers fail here and go to CopyThrough.
        if (static_cast<const unsigned char*>(b[c].m_pData) != base + c * f.m_nSampleSize)
            return false;
    }
    return true;
}

}  // namespace

bool CDspEngine::CopyWhole(const ALGFX_BUFFER* in, ALGFX_BUFFER* out, uint32_t frames) {
    if (m_bFloatIn != m_bFloatOut || m_formatIn.m_nSampleSize != m_formatOut.m_nSampleSize ||
        !IsInterleaved(in, m_formatIn, m_nChannels) ||
        !IsInterleaved(out, m_formatOut, m_nChannels))
        return false;
    const auto* src = static_cast<const unsigned char*>(in[0].m_pData);
    auto* dst = static_cast<unsigned char*>(out[0].m_pData);
    const size_t samples = static_cast<size_t>(frames) * m_nChannels;
    // Peaks are taken before the copy, since overlapping buffers could change the source. The
    // samples are not altered, so one set of peaks serves both input and output.
    if (m_pMeters != nullptr) {
        float peaks[kMaxChannels] = {};
        if (m_bFloatIn) {
            PeaksFloat(src, samples, m_nChannels, peaks);
        } else {
            PeaksPcm16(src, samples, m_nChannels, peaks);
        }
        for (uint32_t c = 0; c < m_nChannels; ++c) {
            m_pMeters->RaiseInputPeak(c, peaks[c]);
            m_pMeters->RaiseOutputPeak(c, peaks[c]);
        }
    }
    // An in-place call has nothing to move; memmove also copes with buffers that partly overlap.
    if (src != dst)
        memmove(dst, src, samples * m_formatIn.m_nSampleSize);
    return true;
}

void CDspEngine::CopyThrough(const ALGFX_BUFFER* in, ALGFX_BUFFER* out, uint32_t frames) {
    const bool sameType = m_bFloatIn == m_bFloatOut;
    for (uint32_t c = 0; c < m_nChannels; ++c) {
        const auto* src = static_cast<const unsigned char*>(in[c].m_pData);
        auto* dst = static_cast<unsigned char*>(out[c].m_pData);
        double inPeak = 0.0, outPeak = 0.0;
        for (uint64_t i = 0; i < frames; ++i) {
            const unsigned char* s = src + i * m_formatIn.m_nIncrement;
            unsigned char* d = dst + i * m_formatOut.m_nIncrement;
            // The sample is read before anything is written, so input and output may be the same
            // buffer even when the type changes.
            const double v = LoadSample(s, m_bFloatIn);
            inPeak = std::max(inPeak, std::fabs(v));
            if (sameType) {
                memmove(d, s, m_formatIn.m_nSampleSize);
            } else {
                outPeak = std::max(outPeak, StoreSample(d, m_bFloatOut, v));
            }
        }
        if (m_pMeters != nullptr) {
            m_pMeters->RaiseInputPeak(c, static_cast<float>(inPeak));
            // Conversion to PCM can lower the peak: a float sample of 1.5 shows as 1.5 at the
            // input and just under 1.0 at the output.
            m_pMeters->RaiseOutputPeak(c, static_cast<float>(sameType ? inPeak : outPeak));
        }
    }
}

void CDspEngine::ReadChunk(const ALGFX_BUFFER* in, uint64_t start, uint32_t n, float* peaks) {
    for (uint32_t c = 0; c < m_nChannels; ++c) {
        const auto* src =
            static_cast<const unsigned char*>(in[c].m_pData) + start * m_formatIn.m_nIncrement;
        double* x = m_buf[c];
        // Starts from the peak of the earlier chunks, so the caller's array ends up with the
        // maximum of the whole block. n must not exceed kChunk, the length of m_buf.
        double peak = peaks[c];
        for (uint32_t i = 0; i < n; ++i, src += m_formatIn.m_nIncrement) {
            x[i] = LoadSample(src, m_bFloatIn);
            peak = std::max(peak, std::fabs(x[i]));
        }
        peaks[c] = static_cast<float>(peak);
    }
}

void CDspEngine::WriteChunk(ALGFX_BUFFER* out, uint64_t start, uint32_t n, float* peaks) {
    for (uint32_t c = 0; c < m_nChannels; ++c) {
        auto* dst = static_cast<unsigned char*>(out[c].m_pData) + start * m_formatOut.m_nIncrement;
        const double* y = m_buf[c];
        double peak = peaks[c];
        for (uint32_t i = 0; i < n; ++i, dst += m_formatOut.m_nIncrement) {
            // The meter uses the magnitude actually stored, so saturation shows in the output
            // peak.
            peak = std::max(peak, StoreSample(dst, m_bFloatOut, y[i]));
        }
        peaks[c] = static_cast<float>(peak);
    }
}

void CDspEngine::ProcessChunk(uint32_t n, double& minLimiterGain) {
    for (uint32_t i0 = 0; i0 < n;) {
        // A segment never exceeds kTick, which is the size of the three per-sample gain arrays.
        uint32_t seg = std::min(n - i0, kTick);
        if (m_bRamping) {
            const uint32_t phase = m_nRampPos % kTick;
            if (phase == 0) {
                // Filter parameters move at a fixed control rate counted from
                // the ramp's start, so block sizes do not change the result.
                const double frac = static_cast<double>(m_nRampPos + 1) / m_nRampLen;
                for (uint32_t k = eR_Band; k < eR_Count; ++k) {
                    m_cur[k] = m_from[k] + (m_to[k] - m_from[k]) * frac;
                }
                UpdateCoefficients();
            }
            // Stops at the next coefficient update or at the end of the ramp. If a block ends at
            // ramp position 40, the next one starts at phase 8, keeps the coefficients and runs at
            // most 24 frames, up to position 64.
            seg = std::min({seg, kTick - phase, m_nRampLen - m_nRampPos});
            for (uint32_t k = 0; k < seg; ++k) {
                // Gains and threshold move with every sample, unlike the filters. The + 1 makes
                // the last sample of the ramp reach a fraction of 1.
                const double frac = static_cast<double>(m_nRampPos + k + 1) / m_nRampLen;
                m_gIn[k] = m_from[eR_In] + (m_to[eR_In] - m_from[eR_In]) * frac;
                m_gOut[k] = m_from[eR_Out] + (m_to[eR_Out] - m_from[eR_Out]) * frac;
                m_thr[k] =
                    m_from[eR_Threshold] + (m_to[eR_Threshold] - m_from[eR_Threshold]) * frac;
            }
            // Records the gains last applied, from which ApplyTarget starts if new settings arrive
            // in mid-ramp.
            m_cur[eR_In] = m_gIn[seg - 1];
            m_cur[eR_Out] = m_gOut[seg - 1];
            m_cur[eR_Threshold] = m_thr[seg - 1];
        } else {
            std::fill(m_gIn, m_gIn + seg, m_cur[eR_In]);
            std::fill(m_gOut, m_gOut + seg, m_cur[eR_Out]);
            std::fill(m_thr, m_thr + seg, m_cur[eR_Threshold]);
        }

        for (uint32_t c = 0; c < m_nChannels; ++c) {
            double* x = m_buf[c] + i0;
            for (uint32_t k = 0; k < seg; ++k)
                x[k] *= m_gIn[k];
            // Bands run in series, each on the output of the one before. Coefficients are shared
            // by the channels, but each channel has its own history.
            for (uint32_t b = 0; b < kBands; ++b) {
                if (m_bandActive[b])
                    RunBiquad(m_coeffs[b], m_states[c][b], x, seg);
            }
        }
        if (m_active.limiterEnabled) {
            // Linked across channels; instant attack keeps every sample at or
            // below the threshold, the release lets the gain recover.
            for (uint32_t k = 0; k < seg; ++k) {
                double peak = 0.0;
                for (uint32_t c = 0; c < m_nChannels; ++c) {
                    peak = std::max(peak, std::fabs(m_buf[c][i0 + k]));
                }
                // A peak of 0.8 against a threshold of 0.5 asks for a gain of 0.625. The division
                // is reached only when the peak is above the threshold, so it is not by zero.
                const double wanted = peak > m_thr[k] ? m_thr[k] / peak : 1.0;
                // In release the gain approaches the wanted value from below and does not pass it.
                // From 0.5 towards 1.0 with a coefficient of 0.999, the next gain is 0.5005.
                m_dLimiterGain = wanted < m_dLimiterGain
                                     ? wanted
                                     : wanted + (m_dLimiterGain - wanted) * m_dReleaseCoeff;
                minLimiterGain = std::min(minLimiterGain, m_dLimiterGain);
                for (uint32_t c = 0; c < m_nChannels; ++c)
                    m_buf[c][i0 + k] *= m_dLimiterGain;
            }
        }
        // Output gain follows the limiter, so a gain above 1.0 can lift samples over the threshold
        // again.
        for (uint32_t c = 0; c < m_nChannels; ++c) {
            double* x = m_buf[c] + i0;
            for (uint32_t k = 0; k < seg; ++k)
                x[k] *= m_gOut[k];
        }

        if (m_bRamping) {
            m_nRampPos += seg;
            // The segment limit makes the position land exactly on the ramp length. Any frames
            // left in the chunk then take the constant-value branch.
            if (m_nRampPos >= m_nRampLen)
                EndRamp();
        }
        i0 += seg;
    }
}

}  // namespace ZelmDsp
