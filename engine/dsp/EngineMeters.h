// Meters of one meters handle: written by the audio thread of the engine
// instances bound to it, read and set from other threads. Every value is an
// atomic; peaks are held as linear magnitudes and converted on read.
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineSettings.h"

namespace ZelmDsp {

// Float meter ids; engine/README.md documents them.
enum EFloatMeterId : uint32_t {
    eMeter_InputPeak = 0,       // + channel, dBFS
    eMeter_OutputPeak = 8,      // + channel, dBFS
    eMeter_GainReduction = 16,  // dB, largest since reset
    eMeter_SystemVolume = 17,   // dB
    eMeter_FloatCount = 18,
};
enum EIntMeterId : uint32_t {
    eMeter_FramesProcessed = 0,
    eMeter_RefusedBlocks = 1,
    eMeter_IntCount = 2,
};

// Reported for a peak of zero.
constexpr float kSilenceDb = -200.0f;

class CEngineMeters {
  public:
    CEngineMeters();

    bool FloatGet(uint32_t id, float* pValue) const;
    bool FloatSet(uint32_t id, float value);
    bool FloatGetAndSet(uint32_t id, float value, float* pOld);
    bool FloatGetAndReset(uint32_t id, float* pOld);
    bool IntGet(uint32_t id, int32_t* pValue) const;
    bool IntSet(uint32_t id, int32_t value);
    bool IntGetAndSet(uint32_t id, int32_t value, int32_t* pOld);
    bool IntGetAndReset(uint32_t id, int32_t* pOld);

    // Real-time writers.
    void RaiseInputPeak(uint32_t channel, float linear) { RaiseMax(m_fStore[channel], linear); }
    void RaiseOutputPeak(uint32_t channel, float linear) {
        RaiseMax(m_fStore[eMeter_OutputPeak + channel], linear);
    }
    void RaiseGainReduction(float db) { RaiseMax(m_fStore[eMeter_GainReduction], db); }
    void AddFrames(uint32_t n) { m_nStore[eMeter_FramesProcessed].fetch_add(n); }
    void CountRefused() { m_nStore[eMeter_RefusedBlocks].fetch_add(1); }
    // Control side.
    void SetSystemVolume(float db) { m_fStore[eMeter_SystemVolume].store(db); }

  private:
    static void RaiseMax(std::atomic<float>& a, float v) {
        float cur = a.load(std::memory_order_relaxed);
        while (v > cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
        }
    }
    // Converts between the stored form (linear peaks) and the reported one.
    static float ToReported(uint32_t id, float stored);
    static float ToStored(uint32_t id, float reported);

    std::atomic<float> m_fStore[eMeter_FloatCount];
    std::atomic<uint32_t> m_nStore[eMeter_IntCount];
};

}  // namespace ZelmDsp
