/*
 * Gives other threads access to the meters that the audio thread raises through the header's
 * inline writers. Every public call checks its id and any pointer, then touches one atomic slot
 * without a lock; a refused call returns false and changes nothing. Peaks pass through a dB
 * conversion in both directions, while the other meters keep their plain values.
 */
#include "EngineMeters.h"

#include <algorithm>
#include <cmath>

namespace ZelmDsp {

namespace {
bool IsPeak(uint32_t id) {
    return id < eMeter_GainReduction;
}
}  // namespace

CEngineMeters::CEngineMeters() {
    for (auto& v : m_fStore)
        v.store(0.0f);
    for (auto& v : m_nStore)
        v.store(0u);
}

float CEngineMeters::ToReported(uint32_t id, float stored) {
    if (!IsPeak(id))
        return stored;
    return stored > 0.0f ? std::max(kSilenceDb, 20.0f * std::log10(stored)) : kSilenceDb;
}

float CEngineMeters::ToStored(uint32_t id, float reported) {
    if (!IsPeak(id))
        return reported;
    // Inverse of ToReported: -20 dB is stored as 0.1, and -200 dB or less as 0, which reads back
    // as -200.
    return reported <= kSilenceDb ? 0.0f : std::pow(10.0f, reported / 20.0f);
}

bool CEngineMeters::FloatGet(uint32_t id, float* pValue) const {
    if (id >= eMeter_FloatCount || pValue == nullptr)
        return false;
    *pValue = ToReported(id, m_fStore[id].load());
    return true;
}

bool CEngineMeters::FloatSet(uint32_t id, float value) {
    // A stored NaN would freeze the meter, because v > cur in RaiseMax would then be false for
    // every later value.
    if (id >= eMeter_FloatCount || std::isnan(value))
        return false;
    m_fStore[id].store(ToStored(id, value));
    return true;
}

bool CEngineMeters::FloatGetAndSet(uint32_t id, float value, float* pOld) {
    if (id >= eMeter_FloatCount || pOld == nullptr || std::isnan(value))
        return false;
    *pOld = ToReported(id, m_fStore[id].exchange(ToStored(id, value)));
    return true;
}

// A single exchange reads and clears, so a peak raised meanwhile shows up in this result or stays
// for the next.
bool CEngineMeters::FloatGetAndReset(uint32_t id, float* pOld) {
    if (id >= eMeter_FloatCount || pOld == nullptr)
        return false;
    *pOld = ToReported(id, m_fStore[id].exchange(0.0f));
    return true;
}

// The count is kept unsigned, so one past 2147483647 reads as negative.
bool CEngineMeters::IntGet(uint32_t id, int32_t* pValue) const {
    if (id >= eMeter_IntCount || pValue == nullptr)
        return false;
    *pValue = static_cast<int32_t>(m_nStore[id].load());
    return true;
}

bool CEngineMeters::IntSet(uint32_t id, int32_t value) {
    if (id >= eMeter_IntCount)
        return false;
    m_nStore[id].store(static_cast<uint32_t>(value));
    return true;
}

bool CEngineMeters::IntGetAndSet(uint32_t id, int32_t value, int32_t* pOld) {
    if (id >= eMeter_IntCount || pOld == nullptr)
        return false;
    *pOld = static_cast<int32_t>(m_nStore[id].exchange(static_cast<uint32_t>(value)));
    return true;
}

bool CEngineMeters::IntGetAndReset(uint32_t id, int32_t* pOld) {
    if (id >= eMeter_IntCount || pOld == nullptr)
        return false;
    *pOld = static_cast<int32_t>(m_nStore[id].exchange(0u));
    return true;
}

}  // namespace ZelmDsp
