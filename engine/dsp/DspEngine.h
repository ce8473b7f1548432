// One instance of the reference engine: input gain, an eight-band equaliser,
// a peak limiter and output gain over 1 to 8 channels of 16-bit or float
// samples.
//
// Threads: Initialize, SetParameters, SetCommand and Dump run on control
// threads, one at a time (the host serialises them); Process runs on the
// audio thread. Settings reach the audio thread as whole copies through a
// lock-free triple buffer, so Process never waits. Initialize rewrites the
// audio state directly and must not overlap Process of the same instance.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "AlgFxApi.h"
#include "Biquad.h"
#include "EngineMeters.h"
#include "EngineSettings.h"

namespace ZelmDsp {

class CDspEngine {
  public:
    // Whether the pair of formats is one this engine can process.
    static bool FormatsSupported(const ALGFX_AUDIO_FORMAT* in, const ALGFX_AUDIO_FORMAT* out);

    CDspEngine();

    // Init types: FullInit and FullInitNoAlloc restore the default settings
    // (the instance's storage is fixed at creation, so neither allocates on
    // an existing instance); UpdateFormat keeps the settings and takes the
    // new formats; ResetStates keeps settings and format (the formats given
    // are ignored) and clears filter and limiter states and any ramp. A fresh
    // instance treats every type as FullInit. Returns false, changing
    // nothing, for unsupported formats or an unknown type.
    bool Initialize(uint32_t initType, bool fresh, const char* effectName,
                    const ALGFX_AUDIO_FORMAT* in, const ALGFX_AUDIO_FORMAT* out,
                    std::shared_ptr<CEngineMeters> meters);
    bool SetParameters(const uint32_t* ids, const double* values, uint32_t count);
    bool SetCommand(uint32_t cmdId, const void* record, uint32_t size);
    void Dump() const;

    // Real-time: no allocation, lock, I/O or formatting.
    bool Process(const ALGFX_BUFFER* in, ALGFX_BUFFER* out);

    HALGFX Handle() const { return m_handle; }
    void SetHandle(HALGFX h) { m_handle = h; }

  private:
    // Values that ramp while smoothing is on: the three gains (linear) and,
    // per band, gain (dB), log frequency and log Q.
    enum : uint32_t {
        eR_In = 0,
        eR_Out = 1,
        eR_Threshold = 2,
        eR_Band = 3,
        eR_Count = 3 + 3 * kBands
    };
    static constexpr uint32_t kChunk = 256;  // frames converted at a time
    static constexpr uint32_t kTick = 32;    // frames between coefficient updates in a ramp

    void Publish();
    void ApplyTarget(const Settings& target);
    void TargetValues(const Settings& s, double* values) const;
    void UpdateBandActivity();
    void UpdateCoefficients();
    void EndRamp();
    void ResetStates();
    // Whether the chain leaves samples as they are; kept in m_bIdentity by
    // UpdateBandActivity, which every change of the chain goes through.
    bool ComputeIdentity() const;
    // The pass-through of one densely interleaved buffer of the same sample
    // type on both sides: peaks in one pass, then one copy. False, touching
    // nothing, for any other layout.
    bool CopyWhole(const ALGFX_BUFFER* in, ALGFX_BUFFER* out, uint32_t frames);
    void CopyThrough(const ALGFX_BUFFER* in, ALGFX_BUFFER* out, uint32_t frames);
    void ReadChunk(const ALGFX_BUFFER* in, uint64_t start, uint32_t n, float* peaks);
    void WriteChunk(ALGFX_BUFFER* out, uint64_t start, uint32_t n, float* peaks);
    void ProcessChunk(uint32_t n, double& minLimiterGain);

    HALGFX m_handle = 0;
    std::string m_strEffectName;
    std::shared_ptr<CEngineMeters> m_spMeters;
    CEngineMeters* m_pMeters = nullptr;

    ALGFX_AUDIO_FORMAT m_formatIn{};
    ALGFX_AUDIO_FORMAT m_formatOut{};
    uint32_t m_nChannels = 0;
    double m_dSampleRate = 0.0;
    bool m_bFloatIn = false;
    bool m_bFloatOut = false;

    // Control side.
    Settings m_control;
    uint32_t m_nWriteSlot = 0;
    // Shared: three slots; m_nShared holds the middle slot's index and a
    // "fresh" bit.
    Settings m_slots[3];
    std::atomic<uint32_t> m_nShared{1};
    // Audio side.
    uint32_t m_nReadSlot = 2;
    Settings m_active;
    double m_from[eR_Count] = {};
    double m_to[eR_Count] = {};
    double m_cur[eR_Count] = {};
    bool m_bRamping = false;
    uint32_t m_nRampPos = 0;
    uint32_t m_nRampLen = 0;
    bool m_bandActive[kBands] = {};
    BiquadCoeffs m_coeffs[kBands];
    BiquadState m_states[kMaxChannels][kBands];
    double m_dLimiterGain = 1.0;
    double m_dReleaseCoeff = 0.0;
    bool m_bCopiedLast = true;
    bool m_bIdentity = true;
    double m_buf[kMaxChannels][kChunk] = {};
    double m_gIn[kTick] = {}, m_gOut[kTick] = {}, m_thr[kTick] = {};
};

}  // namespace ZelmDsp
