/*
 * Drives one engine instance and its meters through the library wrapper. The constructor obtains
 * the meters handle, Init passes it to the engine along with the formats and fills m_pWfx, and the
 * later calls use that instance handle. Init also records the process entry and channel counts
 * that the audio path relies on. Enable and bypass calls save their flag in the base class and
 * then send one combined command. Most calls return false when there is no wrapper.
 */
#include "Alg/Shared/OrvexFX_ZelmAudioGeneric.h"

#include "Alg/Shared/CAlgFXWrapper.h"
#include "Alg/Shared/CDLAlgMeters.h"
#include "Log/AlgFXCallRecorder.h"
#include "Log/OrvexLog.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

OrvexFX_ZelmAudioGeneric::OrvexFX_ZelmAudioGeneric(std::shared_ptr<CAlgFXWrapper> pWrapper,
                                                   const std::string& algName,
                                                   const std::string& effectName)
    : OrvexFX_ZelmAudioBase(algName, effectName), m_pWrapper(std::move(pWrapper)) {
    AlgFXCallRecorder::Instance().Record("IOrvexFX_Generic %p CAlgFXWrapper %p",
                                         static_cast<void*>(this),
                                         static_cast<void*>(m_pWrapper.get()));
    if (m_pWrapper)
        m_hAlgMeters = m_pWrapper->ALGMETERS_Initialize(0, 0, 0);
    // With a zero handle m_pAlgMeters stays empty, and the facade still works without meters.
    if (m_hAlgMeters != 0) {
        try {
            m_pAlgMeters = std::make_shared<CDLAlgMeters>(m_hAlgMeters, m_pWrapper);
        } catch (...) {
            // If make_shared throws, no CDLAlgMeters exists to return the handle, and this class's
            // destructor does not run for a half-built object. The handle has to be given back
            // here before the exception goes on.
            m_pWrapper->ALGMETERS_Uninitialize(m_hAlgMeters);
            throw;
        }
    }
}

OrvexFX_ZelmAudioGeneric::~OrvexFX_ZelmAudioGeneric() {
    // A handle the engine never gave out is not handed back to it.
    if (m_pWrapper && m_pWfx != 0)
        m_pWrapper->ALGFX_Uninitialize(m_pWfx);
    // The meter object owns the meters handle: it gives it back now, unless
    // someone still holds a copy, and then when the last copy goes.
    m_pAlgMeters.reset();
    // The instance went first because it was initialised with the meters handle. A meters copy
    // held elsewhere has its own share of the wrapper, so dropping this one does not unload the
    // library under it.
    m_pWrapper.reset();
}

bool OrvexFX_ZelmAudioGeneric::Init(const ALGFX_AUDIO_FORMAT* pFormatIn,
                                    const ALGFX_AUDIO_FORMAT* pFormatOut, uint32_t initType) {
    ZLOGD("OrvexFX_ZelmAudioGeneric::Init initType %d", static_cast<int>(initType));
    // The trace reads fields of both formats, so it needs both pointers. A null format skips just
    // the trace and is still passed to the engine.
    if (pFormatIn != nullptr && pFormatOut != nullptr) {
        ZLOGD(
            "OrvexFX_ZelmAudioGeneric::Init pFormatIn nChannels %d nSampleRate %d "
            "nBitsPerSample %d pFormatOut nChannels %d nSampleRate %d nBitsPerSample %d",
            static_cast<int>(pFormatIn->m_nChannels), static_cast<int>(pFormatIn->m_nSampleRate),
            static_cast<int>(pFormatIn->m_nBitsPerSample),
            static_cast<int>(pFormatOut->m_nChannels), static_cast<int>(pFormatOut->m_nSampleRate),
            static_cast<int>(pFormatOut->m_nBitsPerSample));
    }
    if (!m_pWrapper)
        return false;
    bool ok = m_pWrapper->ALGFX_Initialize(&m_pWfx, initType, m_strEffectName.c_str(), pFormatIn,
                                           pFormatOut, m_hAlgMeters);
    if (ok) {
        // Entry point and handle are stored together, so the audio path can call the engine
        // without a lookup. This happens after success alone, because m_pWfx is filled by the call
        // above.
        m_ProcessEntry = {m_pWrapper->ProcessEntryPoint(), m_pWfx};
        // A null format leaves the earlier channel count in place, and Process goes on checking
        // against it.
        if (pFormatIn != nullptr)
            m_nChannelsIn = pFormatIn->m_nChannels;
        if (pFormatOut != nullptr)
            m_nChannelsOut = pFormatOut->m_nChannels;
    }
    return ok;
}

// Reduces the four flags to one on/off value. With both enable flags on and the global bypass set,
// EffectiveEnable is false and the command is {1, 0}; clearing the bypass sends {1, 1}.
bool OrvexFX_ZelmAudioGeneric::SendGlobalEnable() {
    AlgGlobalEnableCmd cmd{1, EffectiveEnable() ? 1u : 0u};
    return m_pWrapper &&
           m_pWrapper->ALGFX_SetCommand(m_pWfx, eAlgCmd_GlobalEnable, &cmd, sizeof(cmd));
}

bool OrvexFX_ZelmAudioGeneric::Enable(const std::string& algName, bool enable) {
    bool saved = SaveEnable(algName, enable);
    ZLOGD(
        "OrvexFX_ZelmAudioGeneric::Enable m_bIsGlobalEnabled %d m_bIsExplicitlyEnabled %d "
        "IsForceBypassed %d",
        m_bIsGlobalEnabled ? 1 : 0, m_bIsExplicitlyEnabled ? 1 : 0, IsForceBypassed() ? 1 : 0);
    // Sent even when the name was unknown; the flags are then unchanged and the current state is
    // repeated. The flag stays saved if sending fails. After Enable("", false), Enable("ZAM2",
    // true) still sends 0, because the global flag is off.
    bool sent = SendGlobalEnable();
    return sent && saved;
}

bool OrvexFX_ZelmAudioGeneric::SetForceBypassAlg(const std::string& algName, bool bypass) {
    ZLOGD("OrvexFX_ZelmAudioGeneric::SetForceBypassAlg %s %d", algName.c_str(), bypass ? 1 : 0);
    bool saved = SaveForceBypassAlg(algName, bypass);
    // Recomputed from all the flags: lifting one bypass does not switch the effect on while the
    // other bypass is set or an enable flag is off.
    bool sent = SendGlobalEnable();
    return sent && saved;
}

bool OrvexFX_ZelmAudioGeneric::SetSmoothingEnable(bool enable) {
    ZLOGD("OrvexFX_ZelmAudioGeneric::SetSmoothingEnable %s", BoolToString(enable));
    // The setting is not remembered here, unlike the enable flags; after a full Init it comes back
    // through the caching facade's replay.
    AlgSmoothingCmd cmd{1, 0, enable ? 1u : 0u, 0};
    return m_pWrapper && m_pWrapper->ALGFX_SetCommand(m_pWfx, eAlgCmd_Smoothing, &cmd, sizeof(cmd));
}

bool OrvexFX_ZelmAudioGeneric::Process(const std::vector<ALGFX_BUFFER>& in,
                                       std::vector<ALGFX_BUFFER>& out) {
    // Extra descriptors are accepted, missing ones are not: after an Init with two input channels,
    // a vector of one is refused before the engine could read past its end. A nonzero m_pWfx also
    // implies a wrapper, since Init returns early without one.
    if (m_pWfx == 0 || in.empty() || out.empty() || in.size() < m_nChannelsIn ||
        out.size() < m_nChannelsOut)
        return false;
    return m_pWrapper->ALGFX_Process(m_pWfx, in.data(), out.data(), 0);
}

const AlgFxProcessEntry* OrvexFX_ZelmAudioGeneric::GetProcessEntry() {
    // The returned pointer refers to a member, so a later successful Init changes what a caller
    // holding it sees.
    return m_pWfx != 0 ? &m_ProcessEntry : nullptr;
}

bool OrvexFX_ZelmAudioGeneric::SetParametersArray(uint32_t count, const uint32_t* pIds,
                                                  const double* pValues) {
    ZLOGD("OrvexFX_ZelmAudioGeneric::SetParametersArray nParamsNum %d", static_cast<int>(count));
    return m_pWrapper && m_pWrapper->ALGFX_SetParametersArray(m_pWfx, pIds, pValues, count);
}

bool OrvexFX_ZelmAudioGeneric::SetSystemVolume(double gain, bool bNoFadeIn) {
    ZLOGD("OrvexFX_ZelmAudioGeneric::SetSystemVolume dGain %f  bNoFadeIn %d", gain,
          bNoFadeIn ? 1 : 0);
    // The command carries the address of the gain parameter, which is valid only until this method
    // returns.
    AlgSystemVolumeChangedCmd cmd{2, 0, &gain, 1, bNoFadeIn ? 1u : 0u};
    return m_pWrapper &&
           m_pWrapper->ALGFX_SetCommand(m_pWfx, eAlgCmd_SystemVolumeChanged, &cmd, sizeof(cmd));
}

bool OrvexFX_ZelmAudioGeneric::SetCommand(EAlgCommand cmdId, const void* pCommand,
                                          uint32_t cmdSize) {
    if (!CAlgFXWrapper::IsQuietCommand(cmdId))
        ZLOGD("OrvexFX_ZelmAudioGeneric::SetCommand nCmd %d pCommand %p nCmdSize %d",
              static_cast<int>(cmdId), pCommand, static_cast<int>(cmdSize));
    // A raw global-enable command sent this way does not touch the saved flags, so the next Enable
    // or SetForceBypassAlg call overrides it with the state computed from them.
    return m_pWrapper && m_pWrapper->ALGFX_SetCommand(m_pWfx, cmdId, pCommand, cmdSize);
}

std::vector<std::shared_ptr<CDLAlgMeters>> OrvexFX_ZelmAudioGeneric::GetMeters(
    const std::string& algName) {
    // The vector has one element even when there is nothing to give: another name, or an engine
    // without meters, yields an empty pointer. Callers must test the element, not the size.
    return {algName == m_strAlgName ? m_pAlgMeters : std::shared_ptr<CDLAlgMeters>()};
}

bool OrvexFX_ZelmAudioGeneric::Dump() {
    ZLOGI(
        "OrvexFX_ZelmAudioGeneric::Dump m_pWfx %p m_strAlgName %s m_bIsExplicitlyEnabled %s "
        "m_bIsGlobalEnabled %s m_bIsExplicitlyForceBypassed %s m_bIsGlobalForceBypassed %s",
        reinterpret_cast<void*>(m_pWfx), m_strAlgName.c_str(), BoolToString(m_bIsExplicitlyEnabled),
        BoolToString(m_bIsGlobalEnabled), BoolToString(m_bIsExplicitlyForceBypassed),
        BoolToString(m_bIsGlobalForceBypassed));
    // The flags above are logged even if there is no wrapper and the engine dump cannot run.
    return m_pWrapper && m_pWrapper->ALGFX_Dump(m_pWfx, 0);
}

bool OrvexFX_ZelmAudioGeneric::SetDevice(uint32_t deviceMask) {
    ZLOGD("OrvexFX_ZelmAudioGeneric::SetDevice deviceMask 0x%08x", deviceMask);
    return true;
}

bool OrvexFX_ZelmAudioGeneric::SetLogLevel(const std::string& tagName, uint32_t level) {
    // No instance handle is passed, so this call does not depend on an earlier Init.
    return m_pWrapper && m_pWrapper->ALGSYS_TraceSet(level, tagName.c_str());
}

bool OrvexFX_ZelmAudioGeneric::SetLogOutput(const std::string& outputName, bool enable) {
    return m_pWrapper && m_pWrapper->ALGSYS_TraceSetOutput(outputName.c_str(), enable);
}

}  // namespace OrvexFX
