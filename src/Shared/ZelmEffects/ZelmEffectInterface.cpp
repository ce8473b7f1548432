#include "Shared/ZelmEffects/ZelmEffectInterface.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <limits>

#include "Alg/Shared/CDLAlgMeters.h"
#include "Alg/Shared/IOrvexFX_Generic.h"
#include "Log/OrvexLog.h"
#include "Shared/CAPOContainer.h"
#include "Shared/IPC/CIpcManager.h"
#include "Shared/IPC/CMsgSessionData.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmConfFile/BlackListStreamType.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"

namespace OrvexFX {

namespace {

uint32_t CountBits(uint32_t mask) {
    return static_cast<uint32_t>(__builtin_popcount(mask));
}

size_t FrameBytes(const ALGFX_AUDIO_FORMAT& format) {
    return static_cast<size_t>(format.m_nChannels) * format.m_nSampleSize;
}

// The custom codes whose handler this effect does not carry answer -1;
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
    SetDefaultConfig(&m_Config);
    m_vBuffersIn.resize(m_FormatIn.m_nChannels);
    m_vBuffersOut.resize(m_FormatOut.m_nChannels);
    m_bInited = true;
    CreateRecordingIfEnabled();
}

ZelmEffectInterface::~ZelmEffectInterface() {
    m_pRecording.reset();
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

void ZelmEffectInterface::SetDefaultConfig(effect_config_t* pConfig) {
    memset(pConfig, 0, sizeof(*pConfig));
    for (buffer_config_t* cfg : {&pConfig->inputCfg, &pConfig->outputCfg}) {
        cfg->samplingRate = kDefaultSampleRate;
        cfg->channels = AUDIO_CHANNEL_OUT_STEREO;
        cfg->format = AUDIO_FORMAT_PCM_16_BIT;
        cfg->mask = EFFECT_CONFIG_ALL;
    }
    pConfig->inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    pConfig->outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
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

    m_Config = *pConfig;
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

    // The recorder follows the configured formats, engine or not.
    if (m_pRecording)
        m_pRecording->SetAudioFormat(m_FormatIn, m_FormatOut);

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

    if (m_pRecording)
        m_pRecording->RecordInput(pIn->raw, pIn->frameCount);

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

    if (m_pRecording)
        m_pRecording->RecordOutput(work.raw, work.frameCount);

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
        case EFFECT_CMD_GET_CONFIG:
            return EffectCmdGetConfig(replySize, pReplyData);
        case EFFECT_CMD_GET_PARAM:
            return EffectCmdGetParamUnsupported(cmdSize, pCmdData, replySize, pReplyData);
        case EFFECT_CMD_SET_PARAM:
        case EFFECT_CMD_SET_PARAM_DEFERRED:
            return EffectCmdStatusUnsupported(cmdCode, replySize, pReplyData, -EINVAL);
        case EFFECT_CMD_SET_CONFIG_REVERSE:
        case EFFECT_CMD_SET_FEATURE_CONFIG:
        case EFFECT_CMD_OFFLOAD:
            return EffectCmdStatusUnsupported(cmdCode, replySize, pReplyData, -ENOSYS);
        case EFFECT_CMD_GET_CONFIG_REVERSE:
        case EFFECT_CMD_GET_FEATURE_SUPPORTED_CONFIGS:
        case EFFECT_CMD_GET_FEATURE_CONFIG:
            // No reverse stream and no auxiliary channel features.
            return -ENOSYS;
        default:
            break;
    }
    if (cmdCode < EFFECT_CMD_FIRST_PROPRIETARY)
        return 0;
    return EffectSlCommand(cmdCode, cmdSize, pCmdData, replySize, pReplyData);
}

int32_t ZelmEffectInterface::EffectSlCommand(uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                                             uint32_t* replySize, void* pReplyData) {
    switch (cmdCode) {
        // Recording and track information.
        case SL_CMD_ORVEXFX_RECORDING_ENABLE:
            return EffectSlCmdOrvexFxRecordingEnable(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_RECORDING_DISABLE:
            return EffectSlCmdOrvexFxRecordingDisable(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO:
            return EffectSlCmdOrvexFxSetAfTracksInfo(cmdSize, pCmdData, replySize, pReplyData);
        default:
            break;
    }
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
}

int32_t ZelmEffectInterface::SetActive(int32_t outputMode, int32_t soundMode, bool forceUpdate) {
    ZLOGD("[%d][%d]ZelmEffectInterface::SetActive: nOutputMode %d nSoundMode %d forceUpdate %s",
          m_nIoHandle, m_nSessionId, outputMode, soundMode, forceUpdate ? "true" : "false");
    ZLOGE("m_pSoundModeHelper->SetActive(%d %d) failed", outputMode, soundMode);
    return -1;
}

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
    // does not carry: the status stays -1.
    uint32_t size = static_cast<uint32_t>(sizeof(header) + voffset + header.vsize);
    memcpy(reply, &status, sizeof(status));
    *replySize = std::min(size, *replySize);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdGetConfig(uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (replySize == nullptr || pReplyData == nullptr || *replySize < sizeof(effect_config_t)) {
        ZLOGE("EFFECT_CMD_GET_CONFIG: ERROR: pReplyData %p replySize %u", pReplyData,
              replySize != nullptr ? *replySize : 0);
        return -EINVAL;
    }
    memcpy(pReplyData, &m_Config, sizeof(m_Config));
    *replySize = sizeof(effect_config_t);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdGetParamUnsupported(uint32_t cmdSize, void* pCmdData,
                                                          uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    effect_param_t header;
    if (pCmdData == nullptr || cmdSize < sizeof(header) || replySize == nullptr ||
        pReplyData == nullptr) {
        ZLOGE("EFFECT_CMD_GET_PARAM: ERROR: pCmdData %p nCmdSize %u", pCmdData, cmdSize);
        return -EINVAL;
    }
    memcpy(&header, pCmdData, sizeof(header));
    const uint64_t paramBytes = sizeof(header) + static_cast<uint64_t>(header.psize);
    const uint64_t replyBytes = sizeof(header) + (static_cast<uint64_t>(header.psize) + 3) / 4 * 4;
    if (paramBytes > cmdSize || replyBytes > *replySize) {
        ZLOGE("EFFECT_CMD_GET_PARAM: ERROR: pCmdData %p nCmdSize %u", pCmdData, cmdSize);
        return -EINVAL;
    }
    // This effect has no standard parameters: the host reads the status from
    // the header, so the answer is "invalid argument" with no value.
    uint8_t* reply = static_cast<uint8_t*>(pReplyData);
    memcpy(reply, pCmdData, static_cast<size_t>(paramBytes));
    memset(reply + paramBytes, 0, static_cast<size_t>(replyBytes - paramBytes));
    header.status = -EINVAL;
    header.vsize = 0;
    memcpy(reply, &header, sizeof(header));
    *replySize = static_cast<uint32_t>(replyBytes);
    return 0;
}

int32_t ZelmEffectInterface::EffectCmdStatusUnsupported(uint32_t cmdCode, uint32_t* replySize,
                                                        void* pReplyData, int32_t status) {
    ZLOGV("%s answered %d", GetCommandName(cmdCode).c_str(), status);
    // Hosts take the status from the reply word when there is room for it,
    // else from the return value.
    if (replySize == nullptr || pReplyData == nullptr || *replySize < sizeof(int32_t))
        return status;
    WriteStatusReply(replySize, pReplyData, status);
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
    // Writing preset values needs the sound-mode helper, which this effect
    // does not carry: refused.
    WriteStatusReply(replySize, pReplyData, -1);
    return 0;
}

// ---- Recording and track information ----

void ZelmEffectInterface::CreateRecordingIfEnabled() {
    if ((m_Descriptor.flags & EFFECT_FLAG_NO_PROCESS) != 0 || m_pConfFile == nullptr)
        return;
    int32_t enabled = 0;
    if (m_pConfFile->LoadIntVal("Recording_tool", "enabled", enabled) && enabled != 0) {
        m_pRecording = std::make_shared<ZelmEffectRecording>(GetPlatformLevel(), m_pConfFile,
                                                             m_nIoHandle, m_nSessionId);
    }
}

int32_t ZelmEffectInterface::NotifySessionData(bool bReason) {
    CMsgSessionData message(m_nSessionId, m_nIoHandle, bReason);
    if (!CIpcManager::Instance().Send(SerializeMessage(message))) {
        ZLOGE("NotifySessionData send data error");
        return -1;
    }
    return 0;
}

void ZelmEffectInterface::SetRecordingEnabled(const std::string& prefix) {
    if (!m_pRecording)
        return;
    m_pRecording->SetRecordFilePrefix(prefix);
    m_pRecording->Enable();
}

void ZelmEffectInterface::SetRecordingDisabled() {
    if (m_pRecording)
        m_pRecording->Disable();
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxRecordingEnable(uint32_t cmdSize, void* pCmdData,
                                                               uint32_t*, void*) {
    // The prefix ends at its NUL or at the end of the command, whichever
    // comes first.
    std::string prefix;
    if (pCmdData != nullptr && cmdSize != 0) {
        const char* text = static_cast<const char*>(pCmdData);
        prefix.assign(text, strnlen(text, cmdSize));
    }
    SetRecordingEnabled(prefix);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxRecordingDisable(uint32_t, void*, uint32_t*, void*) {
    SetRecordingDisabled();
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxSetAfTracksInfo(uint32_t cmdSize, void* pCmdData,
                                                               uint32_t*, void*) {
    const uint32_t kHeader = 12;
    const uint32_t kRecord = 20;
    if (pCmdData == nullptr || cmdSize < kHeader) {
        ZLOGE(
            "\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO ERROR, pCmdData is NULL or "
            "cmdSize is wrong");
        return -1;
    }
    const uint8_t* data = static_cast<const uint8_t*>(pCmdData);
    uint32_t version, reasons, count;
    memcpy(&version, data, 4);
    memcpy(&reasons, data + 4, 4);
    memcpy(&count, data + 8, 4);
    if (version != 1 ||
        static_cast<uint64_t>(kHeader) + static_cast<uint64_t>(kRecord) * count != cmdSize) {
        ZLOGE(
            "\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO ERROR, nTracksInfoCount %d "
            "cmdSize %d",
            count, cmdSize);
        return -1;
    }
    return SetAfTracksInfo(reasons, count, data + kHeader);
}

int32_t ZelmEffectInterface::SetAfTracksInfo(uint32_t reasons, uint32_t count,
                                             const uint8_t* pRecords) {
    const uint32_t kDiscontinuous = 2;
    const uint32_t kTracksChanged = 1;
    const uint32_t kTracksStopped = 4;
    const uint32_t kStreamTypeUserCase = 20;
    ZLOGD("ZelmEffectInterface::SetAfTracksInfo reason %d nSize %d", reasons, count);
    if ((reasons & kDiscontinuous) != 0) {
        ZLOGD(
            "ZelmEffectInterface::SetAfTracksInfo handling "
            "TRACKS_INFO_REASON_DISCONTINUOUS_BUFFER");
        if (m_pOrvexFX)
            m_pOrvexFX->Init(nullptr, nullptr, eAlgInit_ResetStates);
    }
    int32_t result = 0;
    if ((reasons & kTracksChanged) != 0) {
        ZLOGD("ZelmEffectInterface::SetAfTracksInfo handling TRACKS_INFO_REASON_TRACKS_CHANGED");
        std::vector<int32_t> streamTypes;
        streamTypes.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            int32_t type;
            memcpy(&type, pRecords + 20 * static_cast<size_t>(i) + 12, sizeof(type));
            streamTypes.push_back(type);
        }
        const bool hasTracks = count != 0;
        if (hasTracks != m_bHasAfTracks) {
            if ((reasons & kDiscontinuous) == 0 && !m_bHasAfTracks && m_pOrvexFX)
                m_pOrvexFX->Init(nullptr, nullptr, eAlgInit_ResetStates);
            m_bHasAfTracks = hasTracks;
        }
        const bool blackListed =
            m_pBlackListStreamType && m_pBlackListStreamType->IsBlackListed(streamTypes);
        result = SetForceBypassAlg("", kStreamTypeUserCase, blackListed) ? 0 : -1;
        if (hasTracks && m_pRecording)
            m_pRecording->SetIsPlaying(true);
    }
    if ((reasons & kTracksStopped) != 0 && m_pRecording)
        m_pRecording->SetIsPlaying(false);
    const uint32_t unknown = reasons & ~(kDiscontinuous | kTracksChanged | kTracksStopped);
    if (unknown != 0) {
        ZLOGD("ZelmEffectInterface::SetAfTracksInfo unknown reason %d", unknown);
        return -1;
    }
    return result;
}

}  // namespace OrvexFX
