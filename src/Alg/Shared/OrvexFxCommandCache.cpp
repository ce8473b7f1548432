/*
 * Keeps the newest arguments of four facade calls and hands them back to a resend handler on
 * request. Each Store method overwrites its own slot and marks it set; RequestCacheCallback walks
 * the slots and resends just the marked ones. Replaying clears nothing, so a later request sends
 * the same values again. No lock is taken here.
 */
#include "Alg/Shared/OrvexFxCommandCache.h"

#include "Log/OrvexLog.h"

namespace OrvexFX {

void OrvexFxCommandCache::StoreEnable(const std::string& algName, bool enable) {
    // One slot, not one per algorithm: storing "A" and then "B" leaves only "B" to be replayed.
    m_enable = {true, algName, enable};
}

void OrvexFxCommandCache::StoreSmoothingEnable(bool enable) {
    m_bSmoothingSet = true;
    m_bSmoothing = enable;
}

void OrvexFxCommandCache::StoreSystemVolume(double gain, bool bNoFadeIn) {
    m_bVolumeSet = true;
    m_dGain = gain;
    m_bNoFadeIn = bNoFadeIn;
}

void OrvexFxCommandCache::StoreForceBypassAlg(const std::string& algName, bool bypass) {
    m_forceBypass = {true, algName, bypass};
}

void OrvexFxCommandCache::RequestCacheCallback() {
    if (m_pHandler == nullptr) {
        ZLOGD("OrvexFxCommandCache::RequestCacheCallback() invalid ResendHandler %p",
              static_cast<void*>(m_pHandler));
        return;
    }
    // The set flag, not the value, decides: a stored false is resent as false, while a call never
    // stored sends nothing. The handler's results are ignored, so a failed resend does not hold
    // back the ones after it.
    if (m_enable.m_bSet) {
        ZLOGD("OrvexFxCommandCache::RequestCacheCallback() ResendEnable AlgName %s enable %u",
              m_enable.m_strAlgName.c_str(), m_enable.m_bValue ? 1u : 0u);
        m_pHandler->ResendEnable(m_enable.m_strAlgName, m_enable.m_bValue);
    }
    if (m_bSmoothingSet) {
        ZLOGD("OrvexFxCommandCache::RequestCacheCallback() ResendSetSmoothingEnable enable %u",
              m_bSmoothing ? 1u : 0u);
        m_pHandler->ResendSetSmoothingEnable(m_bSmoothing);
    }
    if (m_bVolumeSet) {
        ZLOGD("OrvexFxCommandCache::RequestCacheCallback() ResendSetSystemVolume gain %f fadeIn %d",
              m_dGain, m_bNoFadeIn ? 1 : 0);
        m_pHandler->ResendSetSystemVolume(m_dGain, m_bNoFadeIn);
    }
    if (m_forceBypass.m_bSet) {
        ZLOGD(
            "OrvexFxCommandCache::RequestCacheCallback() ResendSetForceBypassAlg AlgName %s "
            "bypass %u",
            m_forceBypass.m_strAlgName.c_str(), m_forceBypass.m_bValue ? 1u : 0u);
        m_pHandler->ResendSetForceBypassAlg(m_forceBypass.m_strAlgName, m_forceBypass.m_bValue);
    }
}

}  // namespace OrvexFX
