/*
 * Wraps another engine facade, passes calls on to it and remembers settings so that they can be
 * applied again after a new initialisation. A setter calls the inner facade first and then,
 * depending on the outcome, hands the value to one of three caches. Init replays these caches,
 * which give back their contents through the Resend methods. Those go straight to the inner
 * facade, so a replay does not store into the caches it is reading.
 */
#include "Alg/Shared/OrvexFX_ZelmAudioCached.h"

#include "Log/AlgFXCallRecorder.h"
#include "Log/OrvexLog.h"

namespace OrvexFX {

// pInner must not be null, as the forwarding methods use it unchecked.
OrvexFX_ZelmAudioCached::OrvexFX_ZelmAudioCached(std::shared_ptr<IOrvexFX_Generic> pInner)
    : m_pInner(std::move(pInner)) {
    AlgFXCallRecorder::Instance().Record("OrvexFX_ZelmAudioCached %p IOrvexFX_Generic %p",
                                         static_cast<void*>(this),
                                         static_cast<void*>(m_pInner.get()));
}

bool OrvexFX_ZelmAudioCached::Init(const ALGFX_AUDIO_FORMAT* pFormatIn,
                                   const ALGFX_AUDIO_FORMAT* pFormatOut, uint32_t initType) {
    bool ok = m_pInner->Init(pFormatIn, pFormatOut, initType);
    if (NeedsResend(initType)) {
        // Updated only for init types that need a resend; after other types the earlier value
        // stays, even if that Init failed. The replay below runs whatever ok is, and its result
        // does not reach the caller.
        m_bEngineReady = ok;
        RequestResendAllCachedData();
    }
    return ok;
}

bool OrvexFX_ZelmAudioCached::Enable(const std::string& algName, bool enable) {
    bool ok = m_pInner->Enable(algName, enable);
    // Until the engine is ready a refused call is still kept, so that a later replay can deliver
    // it: Enable(algName, false) then returns false yet is stored. Once ready, a refusal leaves
    // the cached value alone.
    if (ok || !m_bEngineReady)
        m_OrvexFxCommandCache.StoreEnable(algName, enable);
    return ok;
}

bool OrvexFX_ZelmAudioCached::IsEnabled(const std::string& algName) {
    return m_pInner->IsEnabled(algName);
}

bool OrvexFX_ZelmAudioCached::SetSmoothingEnable(bool enable) {
    bool ok = m_pInner->SetSmoothingEnable(enable);
    if (ok || !m_bEngineReady)
        m_OrvexFxCommandCache.StoreSmoothingEnable(enable);
    return ok;
}

bool OrvexFX_ZelmAudioCached::SetParametersArray(uint32_t count, const uint32_t* pIds,
                                                 const double* pValues) {
    bool ok = m_pInner->SetParametersArray(count, pIds, pValues);
    // Unlike enable, smoothing, volume and bypass, parameters are kept only when accepted, even
    // before the engine is ready; a refused set is not replayed, so the caller has to send it
    // again.
    if (ok)
        m_ParametersArrayCache.Store(count, pIds, pValues);
    return ok;
}

bool OrvexFX_ZelmAudioCached::SetSystemVolume(double gain, bool bNoFadeIn) {
    bool ok = m_pInner->SetSystemVolume(gain, bNoFadeIn);
    if (ok || !m_bEngineReady)
        m_OrvexFxCommandCache.StoreSystemVolume(gain, bNoFadeIn);
    return ok;
}

bool OrvexFX_ZelmAudioCached::SetCommand(EAlgCommand cmdId, const void* pCommand,
                                         uint32_t cmdSize) {
    bool ok = m_pInner->SetCommand(cmdId, pCommand, cmdSize);
    if (ok)
        m_AlgFxCommandCache.Store(cmdId, pCommand, cmdSize);
    return ok;
}

std::vector<std::shared_ptr<CDLAlgMeters>> OrvexFX_ZelmAudioCached::GetMeters(
    const std::string& algName) {
    return m_pInner->GetMeters(algName);
}

bool OrvexFX_ZelmAudioCached::SetForceBypassAlg(const std::string& algName, bool bypass) {
    bool ok = m_pInner->SetForceBypassAlg(algName, bypass);
    if (ok || !m_bEngineReady)
        m_OrvexFxCommandCache.StoreForceBypassAlg(algName, bypass);
    return ok;
}

bool OrvexFX_ZelmAudioCached::Dump() {
    return m_pInner->Dump();
}

bool OrvexFX_ZelmAudioCached::SetDevice(uint32_t deviceMask) {
    return m_pInner->SetDevice(deviceMask);
}

bool OrvexFX_ZelmAudioCached::SetLogLevel(const std::string& tagName, uint32_t level) {
    return m_pInner->SetLogLevel(tagName, level);
}

bool OrvexFX_ZelmAudioCached::SetLogOutput(const std::string& outputName, bool enable) {
    return m_pInner->SetLogOutput(outputName, enable);
}

std::set<std::string> OrvexFX_ZelmAudioCached::GetAlgNames() {
    return m_pInner->GetAlgNames();
}

bool OrvexFX_ZelmAudioCached::ResendEnable(const std::string& algName, bool enable) {
    ZLOG_ENTER();
    return m_pInner->Enable(algName, enable);
}

bool OrvexFX_ZelmAudioCached::ResendSetSmoothingEnable(bool enable) {
    ZLOG_ENTER();
    return m_pInner->SetSmoothingEnable(enable);
}

bool OrvexFX_ZelmAudioCached::ResendSetSystemVolume(double gain, bool /*bNoFadeIn*/) {
    ZLOG_ENTER();
    // The stored flag is dropped here: a volume set as (0.5, false) is replayed as (0.5, true).
    return m_pInner->SetSystemVolume(gain, true);
}

bool OrvexFX_ZelmAudioCached::ResendSetParametersArray(uint32_t count, const uint32_t* pIds,
                                                       const double* pValues) {
    ZLOG_ENTER();
    return m_pInner->SetParametersArray(count, pIds, pValues);
}

bool OrvexFX_ZelmAudioCached::ResendSetCommand(EAlgCommand cmdId, const void* pCommand,
                                               uint32_t cmdSize) {
    ZLOG_ENTER();
    return m_pInner->SetCommand(cmdId, pCommand, cmdSize);
}

bool OrvexFX_ZelmAudioCached::ResendSetForceBypassAlg(const std::string& algName, bool bypass) {
    ZLOG_ENTER();
    return m_pInner->SetForceBypassAlg(algName, bypass);
}

// Parameters go first, then raw commands, then the enable, smoothing, volume and bypass state.
// Where two caches touch the same setting, the later one reaches the inner facade last, so the
// order matters.
void OrvexFX_ZelmAudioCached::RequestResendAllCachedData() {
    ZLOGD(
        "OrvexFX_ZelmAudioCached::RequestResendAllCachedData() Requesting cache resend from "
        "ParametersArrayCache");
    m_ParametersArrayCache.RequestCacheCallback();
    ZLOGD(
        "OrvexFX_ZelmAudioCached::RequestResendAllCachedData() Requesting cache resend from "
        "AlgFxCommandCache");
    m_AlgFxCommandCache.RequestCacheCallback();
    ZLOGD(
        "OrvexFX_ZelmAudioCached::RequestResendAllCachedData() Requesting cache resend from "
        "OrvexFxCommandCache");
    m_OrvexFxCommandCache.RequestCacheCallback();
}

}  // namespace OrvexFX
