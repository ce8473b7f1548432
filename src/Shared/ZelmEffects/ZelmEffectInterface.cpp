#include "Shared/ZelmEffects/ZelmEffectInterface.h"

#include <string.h>

#include <algorithm>
#include <limits>

#include "Alg/Shared/CDLAlgMeters.h"
#include "Alg/Shared/IOrvexFX_Generic.h"
#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/ZpsReader.h"
#include "Log/OrvexLog.h"
#include "Shared/CAPOContainer.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmConfFile/BlackListStreamType.h"

namespace OrvexFX {

namespace {

uint32_t CountBits(uint32_t mask) {
    return static_cast<uint32_t>(__builtin_popcount(mask));
}

size_t FrameBytes(const ALGFX_AUDIO_FORMAT& format) {
    return static_cast<size_t>(format.m_nChannels) * format.m_nSampleSize;
}

// The custom codes whose handler this effect does not carry yet answer -1;
// the codes that no effect handles answer 0 with the reply untouched.
bool IsUnhandledCustomCode(uint32_t code) {
    switch (code) {
        case SL_CMD_ORVEXFX_GET_PARAMETER_FOR_SOUNDMODE:
        case SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY_FOR_SOUNDMODE:
        case SL_CMD_ORVEXFX_ORIENTATION_ENABLE:
        case SL_CMD_ORVEXFX_GET_SESSION_DATA:
        case SL_CMD_ORVEXFX_CALIBRATE_PIVO:
        case SL_CMD_ORVEXFX_SET_TRACKING_DATA_RATE:
        case SL_CMD_ORVEXFX_SET_SENSOR_FUSION_ENABLED:
        case SL_CMD_ORVEXFX_SYNC_TRACKING_DATA_MEMORY:
        case SL_CMD_ORVEXFX_METERS_SERVER_ENABLE:
        case SL_CMD_ORVEXFX_UPDATE_METERS:
        case SL_CMD_ORVEXFX_GET_SURROUND_CHANNEL_COUNT:
        case SL_CMD_ORVEXFX_SET_LL_CHUNK:
            return true;
        default:
            break;
    }
    bool inFirstRange = code >= 0x10000 && code <= 0x10042;
    bool inSecondRange = code >= 0x20000 && code <= 0x20005;
    return !inFirstRange && !inSecondRange;
}

}  // namespace

ZelmEffectInterface::ZelmEffectInterface(const effect_descriptor_t* pDescriptor, int32_t sessionId,
                                         int32_t ioHandle, CIniFile* pConfFile,
                                         COrvexFXManager* pEngineManager)
    : m_nSessionId(sessionId),
      m_nIoHandle(ioHandle),
      m_pConfFile(pConfFile),
      m_pEngineManager(pEngineManager) {
    m_nEffectType = kEffectTypeProcessing;
    m_nAFDevice = -1;
    m_bIsDeviceFromAF = true;
    InitRecursiveSharedMutex(&m_mutex);
    if (m_pConfFile != nullptr)
        m_pBlackListStreamType = std::make_shared<BlackListStreamType>(*m_pConfFile);

    ZLOGD("ZelmEffectInterface::ZelmEffectInterface %d %d", sessionId, ioHandle);
    memset(&m_Descriptor, 0, sizeof(m_Descriptor));
    if (pDescriptor != nullptr)
        memcpy(&m_Descriptor, pDescriptor, sizeof(m_Descriptor));
    if (m_pConfFile != nullptr)
        m_IODeviceMapper.LoadIODeviceMapperRules(*m_pConfFile);

    SetDefaultFormat(&m_FormatIn);
    SetDefaultFormat(&m_FormatOut);
    m_vBuffersIn.resize(m_FormatIn.m_nChannels);
    m_vBuffersOut.resize(m_FormatOut.m_nChannels);
    m_bInited = true;
}

ZelmEffectInterface::~ZelmEffectInterface() {
    // The helper goes first: it lets go of its preset handle while the set
    // is still held.
    m_pSoundModeHelper.reset();
    pthread_mutex_destroy(&m_mutex);
}

void ZelmEffectInterface::SetDefaultFormat(ALGFX_AUDIO_FORMAT* pFormat) {
    pFormat->m_nVersion = 1;
    pFormat->m_nType = 1;
    pFormat->m_nChannels = kDefaultChannels;
    pFormat->m_nSampleRate = kDefaultSampleRate;
    pFormat->m_nBitsPerSample = kDefaultBitsPerSample;
    pFormat->m_nSampleSize = kDefaultBitsPerSample / 8;
    pFormat->m_nIncrement = pFormat->m_nSampleSize * pFormat->m_nChannels;
}

void ZelmEffectInterface::FillFormat(const buffer_config_t& cfg, ALGFX_AUDIO_FORMAT* pFormat) {
    pFormat->m_nVersion = 1;
    pFormat->m_nType = cfg.format == AUDIO_FORMAT_PCM_FLOAT ? 0 : 1;
    pFormat->m_nBitsPerSample = cfg.format == AUDIO_FORMAT_PCM_16_BIT ? 16 : 32;
    pFormat->m_nChannels = CountBits(cfg.channels);
    pFormat->m_nSampleRate = cfg.samplingRate;
    pFormat->m_nSampleSize = pFormat->m_nBitsPerSample / 8;
    pFormat->m_nIncrement = pFormat->m_nSampleSize * pFormat->m_nChannels;
}

void ZelmEffectInterface::WriteStatusReply(uint32_t* replySize, void* pReplyData, int32_t status) {
    if (replySize == nullptr || pReplyData == nullptr || *replySize < sizeof(int32_t))
        return;
    memcpy(pReplyData, &status, sizeof(status));
    *replySize = sizeof(int32_t);
}

int32_t ZelmEffectInterface::SetParametersArrayAlg(uint32_t count, const uint32_t* pIds,
                                                   const double* pValues) {
    if (!m_pOrvexFX)
        return -1;
    return m_pOrvexFX->SetParametersArray(count, pIds, pValues) ? 0 : -1;
}

int32_t ZelmEffectInterface::Config(const effect_config_t* pConfig) {
    if (pConfig == nullptr)
        return -1;
    ZLOGD("Configure samplerate %d channels %d", pConfig->outputCfg.samplingRate,
          pConfig->outputCfg.channels);

    FillFormat(pConfig->inputCfg, &m_FormatIn);
    m_vBuffersIn.resize(m_FormatIn.m_nChannels);
    ZLOGD(
        "ZelmEffectInterface::Config input m_nChannels %d, m_nSampleRate %d m_nSampleSize %d "
        "m_nType %d",
        m_FormatIn.m_nChannels, m_FormatIn.m_nSampleRate, m_FormatIn.m_nSampleSize,
        m_FormatIn.m_nType);

    FillFormat(pConfig->outputCfg, &m_FormatOut);
    m_vBuffersOut.resize(m_FormatOut.m_nChannels);
    ZLOGD(
        "[%d][%d]ZelmEffectInterface::Config output m_nChannels %d, m_nSampleRate %d "
        "m_nSampleSize %d m_nType %d m_bAlgHasBeenInitialized %d",
        m_nIoHandle, m_nSessionId, m_FormatOut.m_nChannels, m_FormatOut.m_nSampleRate,
        m_FormatOut.m_nSampleSize, m_FormatOut.m_nType, m_bAlgHasBeenInitialized);

    m_bAccumulate = pConfig->outputCfg.accessMode == EFFECT_BUFFER_ACCESS_ACCUMULATE;
    if (m_bAccumulate) {
        // Room for the scratch output now, so that the audio thread does not
        // allocate for blocks up to this size. The frame count comes from the
        // caller: bounded, so that a forged one cannot exhaust memory.
        const size_t kMinFrames = 4096;
        const size_t kMaxFrames = 65536;
        size_t frames = std::min(std::max<size_t>(pConfig->outputCfg.buffer.frameCount, kMinFrames),
                                 kMaxFrames);
        m_vAccumulateBuffer.reserve(frames * FrameBytes(m_FormatOut));
    }

    if (m_pOrvexFX) {
        uint32_t initType = m_bAlgHasBeenInitialized ? eAlgInit_UpdateFormat : eAlgInit_FullInit;
        if (m_pOrvexFX->Init(&m_FormatIn, &m_FormatOut, initType)) {
            if (!m_bAlgHasBeenInitialized) {
                SetActive(-1, -1, true);
                m_bAlgHasBeenInitialized = true;
            }
            return 0;
        }
    }
    ZLOGD("Initialize failed");
    return -1;
}

int32_t ZelmEffectInterface::Process(ZelmContext* pContext, audio_buffer_t* pIn,
                                     audio_buffer_t* pOut) {
    // A malformed block is dropped rather than dereferenced.
    if (pIn == nullptr || pOut == nullptr || pIn->raw == nullptr || pOut->raw == nullptr)
        return -1;

    audio_buffer_t work = *pOut;
    const bool accumulate = m_bAccumulate && pIn->raw != pOut->raw;
    if (accumulate) {
        size_t bytes = pOut->frameCount * FrameBytes(m_FormatOut);
        if (m_vAccumulateBuffer.size() != bytes)
            m_vAccumulateBuffer.resize(bytes);
        work.raw = m_vAccumulateBuffer.data();
    }

    int32_t result = 0;
    if (IsProcessingEffect() && m_pOrvexFX) {
        result = ProcessAlg(pContext, pIn, &work);
        // A block the engine refused still passes, rather than leaving
        // whatever the output buffer held.
        if (result != 0)
            CopyInputToOutput(*pIn, work);
    } else {
        CopyInputToOutput(*pIn, work);
    }

    if (accumulate)
        AccumulateInto(work, *pOut);
    return result;
}

void ZelmEffectInterface::CopyInputToOutput(const audio_buffer_t& in, const audio_buffer_t& out) {
    size_t outBytes = out.frameCount * FrameBytes(m_FormatOut);
    size_t inBytes = in.frameCount * FrameBytes(m_FormatIn);
    size_t n = std::min(outBytes, inBytes);
    if (in.raw != out.raw)
        memmove(out.raw, in.raw, n);
    if (outBytes > n)
        memset(static_cast<uint8_t*>(out.raw) + n, 0, outBytes - n);
}

void ZelmEffectInterface::AccumulateInto(const audio_buffer_t& processed,
                                         const audio_buffer_t& out) {
    size_t samples = out.frameCount * m_FormatOut.m_nChannels;
    if (m_FormatOut.m_nBitsPerSample == 16) {
        const int16_t* src = processed.s16;
        int16_t* dst = out.s16;
        for (size_t i = 0; i < samples; ++i) {
            int32_t sum = static_cast<int32_t>(dst[i]) + src[i];
            dst[i] = static_cast<int16_t>(std::min<int32_t>(32767, std::max<int32_t>(-32768, sum)));
        }
    } else if (m_FormatOut.m_nBitsPerSample == 32 && m_FormatOut.m_nType == 0) {
        // Float samples have headroom above full scale: a plain sum.
        const float* src = processed.f32;
        float* dst = out.f32;
        for (size_t i = 0; i < samples; ++i)
            dst[i] += src[i];
    } else if (m_FormatOut.m_nBitsPerSample == 32) {
        const int32_t* src = processed.s32;
        int32_t* dst = out.s32;
        for (size_t i = 0; i < samples; ++i) {
            int64_t sum = static_cast<int64_t>(dst[i]) + src[i];
            sum = std::min<int64_t>(std::numeric_limits<int32_t>::max(),
                                    std::max<int64_t>(std::numeric_limits<int32_t>::min(), sum));
            dst[i] = static_cast<int32_t>(sum);
        }
    } else {
        ZLOGE("Not supported sample rate %d", m_FormatOut.m_nBitsPerSample);
    }
}

void ZelmEffectInterface::FillChannelBuffers(const ALGFX_AUDIO_FORMAT& format,
                                             const audio_buffer_t& buffer,
                                             std::vector<ALGFX_BUFFER>* pBuffers) {
    uint8_t* base = static_cast<uint8_t*>(buffer.raw);
    for (size_t i = 0; i < pBuffers->size(); ++i) {
        ALGFX_BUFFER& b = (*pBuffers)[i];
        b.m_nVersion = 1;
        b.m_pData = base + i * format.m_nSampleSize;
        b.m_nFrames = static_cast<uint32_t>(buffer.frameCount);
        b.m_nReserved = 0;
    }
}

int32_t ZelmEffectInterface::ProcessAlg(ZelmContext*, audio_buffer_t* pIn, audio_buffer_t* pOut) {
    if (pIn == nullptr || pOut == nullptr || pIn->raw == nullptr || pOut->raw == nullptr ||
        pIn->frameCount == 0 || pIn->frameCount != pOut->frameCount) {
        return -1;
    }
    FillChannelBuffers(m_FormatIn, *pIn, &m_vBuffersIn);
    FillChannelBuffers(m_FormatOut, *pOut, &m_vBuffersOut);
    if (m_pOrvexFX && m_pOrvexFX->Process(m_vBuffersIn, m_vBuffersOut))
        return 0;
    ZLOGE("ORVEX ZELMAUDIO ERROR : process invalid PCM format, supported only stereo and mono");
    return -1;
}

int32_t ZelmEffectInterface::Command(ZelmContext*, uint32_t cmdCode, uint32_t cmdSize,
                                     void* pCmdData, uint32_t* replySize, void* pReplyData) {
    if (cmdCode == SL_CMD_ORVEXFX_SYNC_TRACKING_DATA_MEMORY)
        return 0;
    if (OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG)) {
        ZLOGD("[%d][%d]ZelmEffectInterface::Command %s cmdSize %d effect %p, IO %d", m_nIoHandle,
              m_nSessionId, GetCommandName(cmdCode).c_str(), cmdSize, static_cast<void*>(this),
              m_nIoHandle);
    }
    switch (cmdCode) {
        case EFFECT_CMD_INIT:
            return EffectCmdInit(replySize, pReplyData);
        case EFFECT_CMD_SET_CONFIG:
            return EffectCmdSetConfig(cmdSize, pCmdData, replySize, pReplyData);
        case EFFECT_CMD_RESET:
            return EffectCmdReset(replySize, pReplyData);
        case EFFECT_CMD_ENABLE:
            return EffectCmdEnable(replySize, pReplyData);
        case EFFECT_CMD_DISABLE:
            return EffectCmdDisable(replySize, pReplyData);
        case EFFECT_CMD_SET_DEVICE:
            return EffectCmdSetDevice(cmdSize, pCmdData, replySize, pReplyData);
        case EFFECT_CMD_SET_VOLUME:
            ZLOGW("Don't support EFFECT_CMD_SET_VOLUME !");
            return -1;
        case EFFECT_CMD_SET_AUDIO_MODE:
            return EffectCmdSetAudioMode(cmdSize, pCmdData, replySize, pReplyData);
        default:
            break;
    }
    if (cmdCode < EFFECT_CMD_FIRST_PROPRIETARY)
        return 0;
    return EffectSlCommand(cmdCode, cmdSize, pCmdData, replySize, pReplyData);
}

int32_t ZelmEffectInterface::EffectSlCommand(uint32_t cmdCode, uint32_t, void*, uint32_t*, void*) {
    return IsUnhandledCustomCode(cmdCode) ? 0 : -1;
}

int32_t ZelmEffectInterface::GetDescriptor(ZelmContext*, effect_descriptor_t* pDescriptor) {
    if (pDescriptor == nullptr) {
        ZLOGE("pDescriptor is NULL");
        return -1;
    }
    memcpy(pDescriptor, &m_Descriptor, sizeof(m_Descriptor));
    return 0;
}

int32_t ZelmEffectInterface::Dump() {
    return -1;
}

bool ZelmEffectInterface::IsInited() {
    ZLOG_ENTER();
    return m_bInited;
}

uint32_t ZelmEffectInterface::GetDevice() {
    ZLOG_ENTER();
    return m_nDevice;
}

bool ZelmEffectInterface::HasActiveSession() {
    ZLOGD("ZelmEffectInterface::HasActiveSession %d", m_bHasActiveSession);
    return m_bHasActiveSession;
}

void ZelmEffectInterface::SetHasActiveSession(bool bActive) {
    ZLOGD("ZelmEffectInterface::SetHasActiveSession %s", bActive ? "True" : "False");
    m_bHasActiveSession = bActive;
    if (m_pSoundModeHelper)
        m_pSoundModeHelper->SetProcessingNow(bActive);
}

// ---- Presets and modes: forwarded to the sound-mode helper ----

bool ZelmEffectInterface::Preset_GetParameter(uint32_t id, double& value, int32_t om, int32_t sm,
                                              uint32_t mask, bool flag) {
    return m_pSoundModeHelper &&
           m_pSoundModeHelper->Preset_GetParameter(id, value, om, sm, mask, flag);
}

bool ZelmEffectInterface::Preset_GetParametersArray(uint32_t count, const uint32_t* pIds,
                                                    double* pValues, int32_t om, int32_t sm,
                                                    uint32_t mask, bool flagA, bool flagB) {
    return m_pSoundModeHelper && m_pSoundModeHelper->Preset_GetParametersArray(
                                     count, pIds, pValues, om, sm, mask, flagA, flagB);
}

bool ZelmEffectInterface::SetParameter(uint32_t id, double value, int32_t om, int32_t sm,
                                       uint32_t mask) {
    ZLOGD(
        "ZelmEffectInterface::SetParameter Parameter %u Value %f outputMode %d soundMode %d "
        "subTypes %0x08x",
        id, value, om, sm, mask);
    return m_pSoundModeHelper && m_pSoundModeHelper->Preset_SetParameter(id, value, om, sm, mask);
}

bool ZelmEffectInterface::SetParametersArray(uint32_t count, const uint32_t* pIds,
                                             const double* pValues, int32_t om, int32_t sm,
                                             uint32_t mask) {
    return m_pSoundModeHelper && m_pSoundModeHelper->Preset_SetParametersArrayEx(
                                     count, pIds, pValues, om, sm, mask, false);
}

bool ZelmEffectInterface::SetParametersArray(uint32_t count, const uint32_t* pIds,
                                             const double* pValues, int32_t om, int32_t sm,
                                             uint32_t mask, bool add) {
    ZLOGD("ZelmEffectInterface::SetParametersArray nParametersNum %d", static_cast<int32_t>(count));
    return m_pSoundModeHelper &&
           m_pSoundModeHelper->Preset_SetParametersArrayEx(count, pIds, pValues, om, sm, mask, add);
}

int32_t ZelmEffectInterface::SetActive(int32_t outputMode, int32_t soundMode, bool forceUpdate) {
    ZLOGD("[%d][%d]ZelmEffectInterface::SetActive: nOutputMode %d nSoundMode %d forceUpdate %s",
          m_nIoHandle, m_nSessionId, outputMode, soundMode, forceUpdate ? "true" : "false");
    if (m_pOrvexFX && m_pSoundModeHelper &&
        m_pSoundModeHelper->SetActive(outputMode, soundMode, forceUpdate))
        return 0;
    ZLOGE("m_pSoundModeHelper->SetActive(%d %d) failed", outputMode, soundMode);
    return -1;
}

bool ZelmEffectInterface::GetActive(int32_t& outputMode, int32_t& soundMode,
                                    int32_t& userSoundMode) {
    return m_pSoundModeHelper &&
           m_pSoundModeHelper->GetActive(outputMode, soundMode, userSoundMode);
}

int32_t ZelmEffectInterface::LoadPresetsFile(const std::string& zpsFileName,
                                             const std::string& userZpsFileName) {
    ZLOGD("%s: sZpsFileName = %s sUserZpsFileName = %s", "LoadPresetsFile", zpsFileName.c_str(),
          userZpsFileName.c_str());
    ZpsReader reader(zpsFileName, userZpsFileName, std::make_shared<PresetFactory>(),
                     std::make_shared<PresetSetFactory>(), std::make_shared<PresetHandleFactory>());
    if (m_pPresetSet) {
        // The set is shared: loading into it in place reaches every effect
        // of the handler.
        if (!reader.Read(m_pPresetSet))
            return -1;
    } else {
        std::shared_ptr<IPresetSet> set = reader.Read();
        if (!set)
            return -1;
        m_pPresetSet = set;
        if (m_pSoundModeHelper)
            m_pSoundModeHelper->SetPresetSet(m_pPresetSet);
    }
    m_sZpsFileName = zpsFileName;
    m_sUserZpsFileName = userZpsFileName;
    if (!m_pPresetSet->IsPresetsLoaded())
        return -1;
    if (m_pSoundModeHelper)
        m_pSoundModeHelper->UpdateSelfFromPreset();
    return 0;
}

int32_t ZelmEffectInterface::LoadPresetsFile(const char* szZpsFileName,
                                             const char* szUserZpsFileName) {
    return LoadPresetsFile(std::string(szZpsFileName != nullptr ? szZpsFileName : ""),
                           std::string(szUserZpsFileName != nullptr ? szUserZpsFileName : ""));
}

int32_t ZelmEffectInterface::LoadPresetsFromBuffer(const std::vector<uint8_t>& bytes,
                                                   bool isUserPreset) {
    if (!m_pPresetSet || bytes.empty()) {
        ZLOGE("Error: m_pPresetSet is NULL or buffer is empty");
        return -1;
    }
    ZpsBufferReader reader(std::make_shared<PresetFactory>(), std::make_shared<PresetSetFactory>(),
                           std::make_shared<PresetHandleFactory>());
    // The flag says what the buffer holds: a user preset buffer is parsed as
    // one, so that it lands on top of the system presets instead of
    // replacing them.
    if (!reader.ParseBuffer(bytes, isUserPreset) || !reader.Read(m_pPresetSet)) {
        ZLOGE("ZelmEffectInterface::LoadPresetsFromBuffer Load Presets from buffer Failed");
        return -1;
    }
    if (m_pSoundModeHelper)
        m_pSoundModeHelper->UpdateSelfFromPreset();
    return 0;
}

int32_t ZelmEffectInterface::SetTagEx(uint32_t nTagDisable, uint32_t nTagEnable, int32_t om,
                                      int32_t sm) {
    if (m_pSoundModeHelper && m_pSoundModeHelper->SetTagEx(nTagDisable, nTagEnable, om, sm))
        return 0;
    ZLOGE("SetTagEx failed");
    return -1;
}

int32_t ZelmEffectInterface::SetUserSoundMode(int32_t mode) {
    if (m_pSoundModeHelper && m_pSoundModeHelper->SetUserSoundMode(mode))
        return 0;
    ZLOGE("SetUserSoundMode(%d) failed", mode);
    return -1;
}

bool ZelmEffectInterface::SetCustomOutputMode(uint32_t systemOm, uint32_t customOm) {
    return m_pSoundModeHelper && m_pSoundModeHelper->SetCustomOutputMode(systemOm, customOm);
}

bool ZelmEffectInterface::SetCustomOutputMode(const std::map<uint32_t, uint32_t>& map) {
    return m_pSoundModeHelper && m_pSoundModeHelper->SetCustomOutputMode(map);
}

std::map<uint32_t, uint32_t> ZelmEffectInterface::GetCustomOutputMode() {
    if (!m_pSoundModeHelper)
        return {};
    return m_pSoundModeHelper->GetCustomOutputMode();
}

void ZelmEffectInterface::SetSurround(bool bSurround) {
    ZLOGD("[%d][%d]ZelmEffectInterface::SetSurround %s", m_nIoHandle, m_nSessionId,
          bSurround ? "true" : "false");
    if (m_pSoundModeHelper)
        m_pSoundModeHelper->SetSurround(bSurround);
}

bool ZelmEffectInterface::IsZelmSenseEnabled() {
    return m_pSoundModeHelper && m_pSoundModeHelper->IsZelmSenseEnabled();
}

bool ZelmEffectInterface::SetZelmSenseEnabled(bool bEnable) {
    return m_pSoundModeHelper && m_pSoundModeHelper->SetZelmSenseEnabled(bEnable);
}

void ZelmEffectInterface::SetPresetSet(std::shared_ptr<IPresetSet> pPresetSet) {
    m_pPresetSet = std::move(pPresetSet);
    if (!m_pSoundModeHelper)
        return;
    m_pSoundModeHelper->SetPresetSet(m_pPresetSet);
    // A set that holds no presets yet has nothing to apply (and asking would
    // only log an error for every effect created before the first load).
    if (m_pPresetSet && m_pPresetSet->IsPresetsLoaded())
        m_pSoundModeHelper->UpdateSelfFromPreset();
}

std::shared_ptr<IPresetSet> ZelmEffectInterface::GetPresetSet() {
    return m_pPresetSet;
}

// ---- end of the sound-mode helper block ----

std::vector<std::shared_ptr<CDLAlgMeters>> ZelmEffectInterface::GetAlgMeters(
    const std::string& algName) {
    if (!m_pOrvexFX)
        return {};
    return m_pOrvexFX->GetMeters(algName);
}

bool ZelmEffectInterface::SetEnabled(const std::string& algName, bool bEnable) {
    ZLOGD("ZelmEffectInterface SetEnabled %s", bEnable ? "true" : "false");
    return m_pOrvexFX && m_pOrvexFX->Enable(algName, bEnable);
}

bool ZelmEffectInterface::IsEnabled(const std::string& algName) {
    return m_pOrvexFX && m_pOrvexFX->IsEnabled(algName);
}

bool ZelmEffectInterface::IsGlobalEnabled() {
    return IsEnabled("");
}

bool ZelmEffectInterface::IsAnyAlgEnabled() {
    if (!IsGlobalEnabled())
        return false;
    for (const std::string& name : GetAlgNames()) {
        if (!name.empty() && IsEnabled(name))
            return true;
    }
    return false;
}

bool ZelmEffectInterface::SetForceBypassAlg(const std::string& algName, uint32_t userCase,
                                            bool bBypass) {
    ZLOGD("[%d][%d]ZelmEffectInterface::SetForceBypassAlg strAlgName %s nUserCase %d bBypass %d",
          m_nIoHandle, m_nSessionId, algName.c_str(), userCase, bBypass);
    uint32_t& mask = m_mapForceBypass[algName];
    const uint32_t before = mask;
    if (userCase < 32) {
        const uint32_t bit = 1u << userCase;
        mask = bBypass ? (mask | bit) : (mask & ~bit);
    }
    if ((before == 0) == (mask == 0))
        return true;
    return m_pOrvexFX && m_pOrvexFX->SetForceBypassAlg(algName, mask != 0);
}

bool ZelmEffectInterface::SetAlgCommand(uint32_t cmdId, const void* pRecord, uint32_t size) {
    return m_pOrvexFX && m_pOrvexFX->SetCommand(static_cast<EAlgCommand>(cmdId), pRecord, size);
}

std::set<std::string> ZelmEffectInterface::GetAlgNames() {
    if (!m_pOrvexFX)
        return {};
    return m_pOrvexFX->GetAlgNames();
}

bool ZelmEffectInterface::SetLogLevel(const std::string& tagName, uint32_t level, bool engineOnly) {
    bool ok = m_pOrvexFX && m_pOrvexFX->SetLogLevel(tagName, level);
    if (!engineOnly)
        ok = OrvexLog::Instance().SetLogLevel(tagName.c_str(), level) && ok;
    return ok;
}

bool ZelmEffectInterface::SetLogOutput(const std::string& outputName, bool enable,
                                       bool engineOnly) {
    bool ok = m_pOrvexFX && m_pOrvexFX->SetLogOutput(outputName, enable);
    if (!engineOnly)
        ok = OrvexLog::Instance().SetLogOutput(outputName.c_str(), enable) && ok;
    return ok;
}

bool ZelmEffectInterface::SetIsDeviceFromAF(bool bFromAF) {
    m_bIsDeviceFromAF = bFromAF;
    return true;
}

void ZelmEffectInterface::SetEffectType(uint32_t bits) {
    ZLOGD("ZelmEffectInterface::SetEffectType 0x%08x %p", bits, static_cast<void*>(this));
    m_nEffectType = bits;
}

bool ZelmEffectInterface::IsMatching(int32_t ioHandle, int32_t sessionId) {
    return (ioHandle == 0 || ioHandle == m_nIoHandle) &&
           (sessionId == 0 || sessionId == m_nSessionId);
}

// ---- Standard commands ----

int32_t ZelmEffectInterface::EffectCmdInit(uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    WriteStatusReply(replySize, pReplyData, 0);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdEnable(uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    WriteStatusReply(replySize, pReplyData, 0);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdDisable(uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    WriteStatusReply(replySize, pReplyData, 0);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdReset(uint32_t*, void*) {
    ZLOG_ENTER();
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdSetConfig(uint32_t cmdSize, void* pCmdData,
                                                uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize != sizeof(effect_config_t) || pCmdData == nullptr || pReplyData == nullptr ||
        replySize == nullptr || *replySize != sizeof(int32_t)) {
        ZLOGE("EFFECT_CMD_CONFIGURE: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    effect_config_t config;
    memcpy(&config, pCmdData, sizeof(config));
    int32_t status = Config(&config);
    memcpy(pReplyData, &status, sizeof(status));
    *replySize = sizeof(int32_t);
    return status;
}

int32_t ZelmEffectInterface::EffectCmdSetDevice(uint32_t cmdSize, void* pCmdData, uint32_t*,
                                                void*) {
    ZLOG_ENTER();
    if (cmdSize != sizeof(uint32_t) || pCmdData == nullptr) {
        ZLOGE("EFFECT_CMD_SET_DEVICE: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    uint32_t device;
    memcpy(&device, pCmdData, sizeof(device));
    m_nAFDevice = static_cast<int32_t>(device);
    if (m_pOrvexFX)
        m_pOrvexFX->SetDevice(device);
    int32_t om = GetOutputModeByDevice(device);
    if (!m_bIsDeviceFromAF) {
        ZLOGD(
            "\tOrvexFXEffect EFFECT_CMD_SET_DEVICE, BUT SUPPRESSED BY "
            "SL_CMD_ORVEXFX_SET_OUTDEVICE");
        return 0;
    }
    ZLOGD("EffectCmdSetDevice: from 0x%08x to %d", device, om);
    if (om == -1)
        return 0;
    if (SetActive(om, -1, false) == 0) {
        m_nDevice = static_cast<uint32_t>(m_nAFDevice);
    } else {
        ZLOGE("SetActive failed");
    }
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdSetAudioMode(uint32_t cmdSize, void* pCmdData, uint32_t*,
                                                   void*) {
    ZLOG_ENTER();
    if (cmdSize != sizeof(int32_t) || pCmdData == nullptr) {
        ZLOGE("EFFECT_CMD_SET_AUDIO_MODE: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    int32_t audioMode;
    memcpy(&audioMode, pCmdData, sizeof(audioMode));
    int32_t sm = GetSoundModeByAudioMode(audioMode);
    ZLOGD("EffectCmdSetAudio: from %d to %d", audioMode, sm);
    if (sm == -1)
        return 0;
    if (SetActive(-1, sm, false) != 0)
        ZLOGE("SetActive failed");
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdSetVolume(uint32_t, void*, uint32_t* replySize,
                                                void* pReplyData) {
    ZLOG_ENTER();
    // No dispatcher of the main effect reaches this; subclasses that take
    // volume answer with a status.
    WriteStatusReply(replySize, pReplyData, 0);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdGetParam(uint32_t cmdSize, void* pCmdData,
                                               uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize < 16 || pCmdData == nullptr || pReplyData == nullptr || replySize == nullptr ||
        *replySize < 16) {
        ZLOGE("EFFECT_CMD_GET_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    effect_param_t header;
    memcpy(&header, pCmdData, sizeof(header));
    uint64_t voffset = (static_cast<uint64_t>(header.psize) + 3) / 4 * 4;
    // The parameter must lie inside the command, and the reply must hold the
    // header, the padded parameter and a double.
    if (sizeof(header) + static_cast<uint64_t>(header.psize) > cmdSize ||
        sizeof(header) + voffset + sizeof(double) > *replySize) {
        ZLOGE("EFFECT_CMD_GET_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    uint8_t* reply = static_cast<uint8_t*>(pReplyData);
    memcpy(reply, pCmdData, sizeof(header) + header.psize);
    int32_t status = -1;
    if (header.vsize != sizeof(double)) {
        ZLOGE("ZelmEffectInterface::EffectCmdGetParam failed, invalid size (%d)", header.vsize);
    }
    // Reading preset values needs the sound-mode helper, which this effect
    // does not carry yet: the status stays -1.
    uint32_t size = static_cast<uint32_t>(sizeof(header) + voffset + header.vsize);
    memcpy(reply, &status, sizeof(status));
    *replySize = std::min(size, *replySize);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdSetParam(uint32_t cmdSize, void* pCmdData,
                                               uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize < 24 || pCmdData == nullptr) {
        ZLOGE("EFFECT_CMD_SET_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    effect_param_t header;
    memcpy(&header, pCmdData, sizeof(header));
    if (header.psize != sizeof(int32_t)) {
        ZLOGE("EFFECT_CMD_SET_PARAM: ERROR, psize is not sizeof(int32_t)");
        return -1;
    }
    // Writing preset values needs the sound-mode helper: refused for now.
    WriteStatusReply(replySize, pReplyData, -1);
    return 0;
}

}  // namespace OrvexFX
