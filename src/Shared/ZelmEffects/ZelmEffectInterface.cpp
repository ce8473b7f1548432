#include "Shared/ZelmEffects/ZelmEffectInterface.h"

// The effect's slots, its engine links and the command dispatch. The
// command handlers live beside it, one file per concern:
// ZelmEffectStandardCommands.cpp, ZelmEffectParameterCommands.cpp (also
// modes and tags), ZelmEffectPresetCommands.cpp, ZelmEffectConfCommands.cpp
// and ZelmEffectRecordingCommands.cpp.
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <iterator>

#include "Alg/Shared/CDLAlgMeters.h"
#include "Alg/Shared/IOrvexFX_Generic.h"
#include "Log/OrvexLog.h"
#include "Shared/IPC/CProcessTimerState.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/Utils/ByteIo.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/CRecursiveSharedMutex.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmConfFile/BlackListStreamType.h"
#include "Shared/ZelmEffects/PcmCopy.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"

namespace OrvexFX {

namespace {

uint32_t CountBits(uint32_t mask) {
    return static_cast<uint32_t>(__builtin_popcount(mask));
}

// Frames of the accumulate scratch buffer: the configuration's frame count,
// at least a default (a framework may leave the count at 0) and at most a
// cap, so that a forged count cannot exhaust memory.
constexpr size_t kScratchDefaultFrames = 4096;
constexpr size_t kScratchMaxFrames = 65536;

// Bytes of a block, false when the product does not fit.
bool BlockBytes(size_t frames, uint32_t frameBytes, size_t* pBytes) {
    if (frameBytes != 0 && frames > SIZE_MAX / frameBytes)
        return false;
    *pBytes = frames * frameBytes;
    return true;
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
    // The helper goes first: it lets go of its preset handle while the set
    // is still held.
    m_pSoundModeHelper.reset();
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
    // The real sample size of every format: telling an engine 32 bits for
    // 8-bit or packed 24-bit samples would have it read past the buffers.
    const uint32_t size = PcmSampleSize(cfg.format);
    pFormat->m_nVersion = 1;
    pFormat->m_nType = cfg.format == AUDIO_FORMAT_PCM_FLOAT ? 0 : 1;
    pFormat->m_nBitsPerSample = cfg.format == AUDIO_FORMAT_PCM_8_24_BIT ? 32 : size * 8;
    pFormat->m_nChannels = CountBits(cfg.channels);
    pFormat->m_nSampleRate = cfg.samplingRate;
    pFormat->m_nSampleSize = size;
    pFormat->m_nIncrement = pFormat->m_nSampleSize * pFormat->m_nChannels;
}

void ZelmEffectInterface::WriteStatusReply(uint32_t* replySize, void* pReplyData, int32_t status) {
    if (replySize == nullptr || pReplyData == nullptr || *replySize < sizeof(int32_t))
        return;
    ByteWriter(pReplyData, *replySize).Write(status);
    *replySize = sizeof(int32_t);
}

int32_t ZelmEffectInterface::SetParametersArrayAlg(uint32_t count, const uint32_t* pIds,
                                                   const double* pValues) {
    if (!m_pOrvexFX)
        return -1;
    return m_pOrvexFX->SetParametersArray(count, pIds, pValues) ? 0 : -1;
}

void ZelmEffectInterface::RecordConfig(const effect_config_t& config) {
    ZLOGD("Configure samplerate %d channels %d", config.outputCfg.samplingRate,
          config.outputCfg.channels);
    const buffer_config_t& in = config.inputCfg;
    const buffer_config_t& out = config.outputCfg;
    const uint32_t channelsIn = CountBits(in.channels);
    const uint32_t channelsOut = CountBits(out.channels);
    const uint32_t frameBytesOut = channelsOut * PcmSampleSize(out.format);
    const bool accumulate = out.accessMode == EFFECT_BUFFER_ACCESS_ACCUMULATE;

    // What allocates comes first: a failed allocation leaves the effect as
    // it was. The scratch buffer is sized here so that the audio thread never
    // allocates; it only grows.
    m_vBuffersIn.reserve(channelsIn);
    m_vBuffersOut.reserve(channelsOut);
    if (accumulate) {
        const size_t frames =
            std::min(std::max(out.buffer.frameCount, kScratchDefaultFrames), kScratchMaxFrames);
        const size_t bytes = frames * frameBytesOut;
        if (bytes > m_vAccumulateBuffer.size()) {
            std::vector<uint8_t> scratch(bytes);
            m_vAccumulateBuffer.swap(scratch);
        }
    }

    // A new layout: no block reaches the engine until it accepts it.
    m_pAcceptedEngine = nullptr;
    UpdateAudioPath();
    m_pDescribedIn = m_pDescribedOut = nullptr;

    m_Config = config;
    FillFormat(in, &m_FormatIn);
    m_nPcmFormatIn = in.format;
    m_nFrameBytesIn = m_FormatIn.m_nIncrement;
    m_vBuffersIn.assign(channelsIn, ALGFX_BUFFER{1, nullptr, 0, 0});
    ZLOGD(
        "ZelmEffectInterface::Config input m_nChannels %d, m_nSampleRate %d m_nSampleSize %d "
        "m_nType %d",
        m_FormatIn.m_nChannels, m_FormatIn.m_nSampleRate, m_FormatIn.m_nSampleSize,
        m_FormatIn.m_nType);

    FillFormat(out, &m_FormatOut);
    m_nPcmFormatOut = out.format;
    m_nFrameBytesOut = m_FormatOut.m_nIncrement;
    m_vBuffersOut.assign(channelsOut, ALGFX_BUFFER{1, nullptr, 0, 0});
    // The engine takes at most 2^32 - 1 frames, and never a block whose size
    // does not fit the address space.
    const size_t widest = std::max<size_t>({m_nFrameBytesIn, m_nFrameBytesOut, 1});
    m_nMaxEngineFrames = std::min<size_t>(UINT32_MAX, SIZE_MAX / widest);
    ZLOGD(
        "[%d][%d]ZelmEffectInterface::Config output m_nChannels %d, m_nSampleRate %d "
        "m_nSampleSize %d m_nType %d m_bAlgHasBeenInitialized %d",
        m_nIoHandle, m_nSessionId, m_FormatOut.m_nChannels, m_FormatOut.m_nSampleRate,
        m_FormatOut.m_nSampleSize, m_FormatOut.m_nType, m_bAlgHasBeenInitialized);

    // The recorder follows the configured formats, engine or not.
    if (m_pRecording)
        m_pRecording->SetAudioFormat(m_FormatIn, m_FormatOut);

    m_bAccumulate = accumulate;
    // Said once here rather than for every block on the audio thread.
    if (accumulate && m_FormatOut.m_nSampleSize != 0 && m_FormatOut.m_nBitsPerSample != 16 &&
        m_FormatOut.m_nBitsPerSample != 32)
        ZLOGE("Not supported sample rate %d", m_FormatOut.m_nBitsPerSample);
}

int32_t ZelmEffectInterface::Config(const effect_config_t* pConfig) {
    if (pConfig == nullptr)
        return -1;
    RecordConfig(*pConfig);
    const buffer_config_t& in = pConfig->inputCfg;
    const buffer_config_t& out = pConfig->outputCfg;
    // A format the library cannot size never reaches the engine.
    if (m_FormatIn.m_nSampleSize == 0 || m_FormatOut.m_nSampleSize == 0) {
        ZLOGE("ZelmEffectInterface::Config unsupported PCM format: input %u output %u",
              static_cast<unsigned>(in.format), static_cast<unsigned>(out.format));
    } else if (m_pOrvexFX) {
        uint32_t initType = m_bAlgHasBeenInitialized ? eAlgInit_UpdateFormat : eAlgInit_FullInit;
        if (m_pOrvexFX->Init(&m_FormatIn, &m_FormatOut, initType)) {
            const AlgFxProcessEntry* engine = m_pOrvexFX->GetProcessEntry();
            m_pAcceptedEngine =
                engine != nullptr && engine->pfnProcess != nullptr ? engine : nullptr;
            UpdateAudioPath();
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

void ZelmEffectInterface::UpdateAudioPath() noexcept {
    m_bEngineWanted = m_pOrvexFX != nullptr && IsProcessingEffect();
    m_pEngine = m_bEngineWanted ? m_pAcceptedEngine : nullptr;
}

int32_t ZelmEffectInterface::Process(ZelmContext* pContext, audio_buffer_t* pIn,
                                     audio_buffer_t* pOut) noexcept {
    if (m_pActivityDetector != nullptr)
        m_pActivityDetector->OnProcess();
    // The recorder sees the block before anything is done to it.
    if (m_pRecording && pIn != nullptr)
        m_pRecording->RecordInput(pIn->raw, pIn->frameCount);
    int32_t result;
    if (m_bAccumulate) {
        result = ProcessAccumulate(pContext, pIn, pOut);
    } else if (m_bEngineWanted) {
        result = ProcessAlg(pContext, pIn, pOut);
    } else {
        result = CopyBlock(pIn, pOut);
    }
    // And what the framework gets back (in accumulate mode: after the add).
    if (m_pRecording && pOut != nullptr)
        m_pRecording->RecordOutput(pOut->raw, pOut->frameCount);
    return result;
}

int32_t ZelmEffectInterface::CopyBlock(const audio_buffer_t* pIn,
                                       const audio_buffer_t* pOut) noexcept {
    // A malformed block is dropped rather than dereferenced.
    if (pIn == nullptr || pOut == nullptr || pIn->raw == nullptr || pOut->raw == nullptr)
        return -1;
    size_t inBytes = 0;
    size_t outBytes = 0;
    if (!BlockBytes(pIn->frameCount, m_nFrameBytesIn, &inBytes) ||
        !BlockBytes(pOut->frameCount, m_nFrameBytesOut, &outBytes))
        return -1;
    PcmCopy(pIn->raw, inBytes, pOut->raw, outBytes, m_nPcmFormatOut);
    return 0;
}

int32_t ZelmEffectInterface::ProcessAccumulate(ZelmContext* pContext, audio_buffer_t* pIn,
                                               audio_buffer_t* pOut) noexcept {
    if (pIn == nullptr || pOut == nullptr || pIn->raw == nullptr || pOut->raw == nullptr)
        return -1;
    // In place there is nothing to add to: the block is processed as is.
    if (pIn->raw == pOut->raw)
        return m_bEngineWanted ? ProcessAlg(pContext, pIn, pOut) : CopyBlock(pIn, pOut);
    size_t inBytes = 0;
    size_t outBytes = 0;
    if (!BlockBytes(pIn->frameCount, m_nFrameBytesIn, &inBytes) ||
        !BlockBytes(pOut->frameCount, m_nFrameBytesOut, &outBytes)) {
        CountRefusedBlock();
        return -1;
    }
    if (!m_bEngineWanted) {
        PcmCopyAccumulate(m_nPcmFormatOut, pIn->raw, inBytes, pOut->raw, outBytes);
        return 0;
    }
    if (outBytes > m_vAccumulateBuffer.size()) {
        // Larger than the scratch buffer: the engine would have to take it in
        // slices, which it is never given. The library adds the input
        // itself, without a scratch buffer.
        CountRefusedBlock();
        PcmCopyAccumulate(m_nPcmFormatOut, pIn->raw, inBytes, pOut->raw, outBytes);
        return -1;
    }
    // The engine (or, when it does not take the block, the copy) writes into
    // the scratch buffer, which is then added to what the output holds.
    audio_buffer_t work{pOut->frameCount, {m_vAccumulateBuffer.data()}};
    const int32_t result = ProcessAlg(pContext, pIn, &work);
    PcmAccumulate(m_nPcmFormatOut, work.raw, pOut->raw, outBytes);
    return result;
}

void ZelmEffectInterface::CountRefusedBlock() noexcept {
    // Only the audio thread writes these: plain load and store, no locked
    // instruction.
    m_nRefusedBlocks.store(m_nRefusedBlocks.load(std::memory_order_relaxed) + 1,
                           std::memory_order_relaxed);
    if (m_bRefusing) {
        m_nRefusedInRun.store(m_nRefusedInRun.load(std::memory_order_relaxed) + 1,
                              std::memory_order_relaxed);
        return;
    }
    m_bRefusing = true;
    m_nRefusedInRun.store(1, std::memory_order_relaxed);
    m_nRefusalRuns.store(m_nRefusalRuns.load(std::memory_order_relaxed) + 1,
                         std::memory_order_release);
}

void ZelmEffectInterface::ReportAudioErrors() noexcept {
    const uint32_t runs = m_nRefusalRuns.load(std::memory_order_acquire);
    if (runs == m_nReportedRuns)
        return;
    m_nReportedRuns = runs;
    try {
        ZLOGE(
            "ORVEX ZELMAUDIO ERROR : process invalid PCM format, supported only stereo and mono "
            "(%u blocks)",
            m_nRefusedInRun.load(std::memory_order_relaxed));
    } catch (...) {
        // Logging that fails (no memory) is not worth failing the command.
    }
}

void ZelmEffectInterface::DescribeBlock(void* pIn, void* pOut, uint32_t frames) noexcept {
    uint8_t* in = static_cast<uint8_t*>(pIn);
    for (ALGFX_BUFFER& b : m_vBuffersIn) {
        b.m_pData = in;
        b.m_nFrames = frames;
        in += m_FormatIn.m_nSampleSize;
    }
    uint8_t* out = static_cast<uint8_t*>(pOut);
    for (ALGFX_BUFFER& b : m_vBuffersOut) {
        b.m_pData = out;
        b.m_nFrames = frames;
        out += m_FormatOut.m_nSampleSize;
    }
    m_pDescribedIn = pIn;
    m_pDescribedOut = pOut;
    m_nDescribedFrames = frames;
}

int32_t ZelmEffectInterface::ProcessAlg(ZelmContext*, audio_buffer_t* pIn,
                                        audio_buffer_t* pOut) noexcept {
    if (pIn == nullptr || pOut == nullptr || pIn->raw == nullptr || pOut->raw == nullptr)
        return -1;
    const size_t frames = pIn->frameCount;
    const AlgFxProcessEntry* engine = m_pEngine;
    if (frames != 0 && frames == pOut->frameCount && engine != nullptr &&
        frames <= m_nMaxEngineFrames) {
        // The framework hands the same buffers block after block: the
        // descriptors are rewritten only when an address or the size changes.
        if (pIn->raw != m_pDescribedIn || pOut->raw != m_pDescribedOut ||
            frames != m_nDescribedFrames)
            DescribeBlock(pIn->raw, pOut->raw, static_cast<uint32_t>(frames));
        if (engine->pfnProcess(engine->hAlg, m_vBuffersIn.data(), m_vBuffersOut.data(), 0) != 0) {
            m_bRefusing = false;
            return 0;
        }
        return RefusedByEngine();
    }
    return NotProcessed(pIn, pOut);
}

int32_t ZelmEffectInterface::RefusedByEngine() noexcept {
    // The block is the one the descriptors describe.
    const audio_buffer_t in{m_nDescribedFrames, {m_pDescribedIn}};
    const audio_buffer_t out{m_nDescribedFrames, {m_pDescribedOut}};
    return NotProcessed(&in, &out);
}

int32_t ZelmEffectInterface::NotProcessed(const audio_buffer_t* pIn,
                                          const audio_buffer_t* pOut) noexcept {
    // Zero or unequal frame counts are not the engine's refusal: no count.
    if (pIn->frameCount != 0 && pIn->frameCount == pOut->frameCount)
        CountRefusedBlock();
    // A block the engine did not take still passes, rather than leaving
    // whatever the output buffer held.
    CopyBlock(pIn, pOut);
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
    UpdateAudioPath();
}

bool ZelmEffectInterface::IsMatching(int32_t ioHandle, int32_t sessionId) {
    return (ioHandle == 0 || ioHandle == m_nIoHandle) &&
           (sessionId == 0 || sessionId == m_nSessionId);
}

namespace {

using SlCommandMember = int32_t (ZelmEffectInterface::*)(uint32_t, void*, uint32_t*, void*);
using SlFlagCommandMember = int32_t (ZelmEffectInterface::*)(bool, uint32_t, void*, uint32_t*,
                                                             void*);

// One cell of a handler column: a plain handler, or a handler that takes
// the row's flag first (E_TRUE / E_FALSE), or an acknowledgement (ACK), or
// none of them.
struct EffectHandlerCell {
    SlCommandMember plain;
    SlFlagCommandMember flagged;
    bool flag;
    bool ack;
};
struct EffectHandlerRow {
    EffectHandlerCell column[kCommandColumnCount];
};
#define E(member)                                           \
    EffectHandlerCell {                                     \
        &ZelmEffectInterface::member, nullptr, false, false \
    }
#define E_TRUE(member)                                     \
    EffectHandlerCell {                                    \
        nullptr, &ZelmEffectInterface::member, true, false \
    }
#define E_FALSE(member)                                     \
    EffectHandlerCell {                                     \
        nullptr, &ZelmEffectInterface::member, false, false \
    }
#define ACK                           \
    EffectHandlerCell {               \
        nullptr, nullptr, false, true \
    }
#define NONE                           \
    EffectHandlerCell {                \
        nullptr, nullptr, false, false \
    }
#define ZELM_EFFECT_HANDLER_ROW(value, NAME, label, route, layer, main, voice, proxy, stream) \
    {{main, voice, proxy, stream}},
const EffectHandlerRow kEffectHandlers[] = {ZELM_COMMAND_TABLE(ZELM_EFFECT_HANDLER_ROW)};
#undef ZELM_EFFECT_HANDLER_ROW
#undef NONE
#undef ACK
#undef E_FALSE
#undef E_TRUE
#undef E
static_assert(std::size(kEffectHandlers) == kCustomCommandCount, "one row per code");

// A code that is not built yet is said once per process, not per command.
std::atomic<bool> s_notBuiltSaid[kCustomCommandCount];

int32_t NotBuilt(size_t index, uint32_t code) {
    if (!s_notBuiltSaid[index].exchange(true, std::memory_order_relaxed))
        ZLOGW("%s is not built yet: answered -1", GetCommandName(code).c_str());
    return -1;
}

}  // namespace

int32_t ZelmEffectInterface::EffectSlCommand(uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                                             uint32_t* replySize, void* pReplyData) {
    const size_t index = CommandIndex(cmdCode);
    // Codes outside the table are acknowledged, as the platform's own.
    if (index == kCustomCommandCount)
        return 0;
    const EffectHandlerCell& cell = kEffectHandlers[index].column[m_eCommandColumn];
    if (cell.ack) {
        WriteStatusReply(replySize, pReplyData, 0);
        return 0;
    }
    switch (CustomCommands()[index].route) {
        case CommandRoute::Zero:
            return 0;
        case CommandRoute::NotBuilt:
            return NotBuilt(index, cmdCode);
        case CommandRoute::Answer:
        case CommandRoute::LatestUsed:
            break;
    }
    if (cell.plain != nullptr)
        return (this->*cell.plain)(cmdSize, pCmdData, replySize, pReplyData);
    if (cell.flagged != nullptr)
        return (this->*cell.flagged)(cell.flag, cmdSize, pCmdData, replySize, pReplyData);
    return NotBuilt(index, cmdCode);
}

}  // namespace OrvexFX
