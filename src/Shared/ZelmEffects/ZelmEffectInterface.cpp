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
#include "Log/FileLogOutput.h"
#include "Log/OrvexLog.h"
#include "Log/OrvexLogConf.h"
#include "Shared/IPC/CMasterSessionState.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/Utils/ByteIo.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/CRecursiveSharedMutex.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmConfFile/BlackListStreamType.h"
#include "Shared/ZelmEffects/EffectCommandIo.h"
#include "Shared/ZelmEffects/IEffectServers.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

// Reports the tracker's transitions to the effect's listeners.
void ZelmEffectInterface::ProcessStatusCallback::ProcessStarted() {
    m_pEffect->NotifyProcessStatus(true);
}

void ZelmEffectInterface::ProcessStatusCallback::ProcessStopped() {
    m_pEffect->NotifyProcessStatus(false);
}

ZelmEffectInterface::ZelmEffectInterface(const effect_descriptor_t* pDescriptor, int32_t sessionId,
                                         int32_t ioHandle, CIniFile* pConfFile,
                                         COrvexFXManager* pEngineManager)
    : m_nSessionId(sessionId),
      m_nIoHandle(ioHandle),
      m_pConfFile(pConfFile),
      m_pEngineManager(pEngineManager) {
    // Every process call is counted in the audio path (the stream-type
    // effect counts into its shared detector instead).
    m_AudioPath.SetOwnedActivityDetector(&m_MasterSessionState.Detector());
    if (m_pConfFile != nullptr)
        m_pBlackListStreamType = std::make_shared<BlackListStreamType>(*m_pConfFile);

    ZLOGD("ZelmEffectInterface::ZelmEffectInterface %d %d", sessionId, ioHandle);
    memset(&m_Descriptor, 0, sizeof(m_Descriptor));
    if (pDescriptor != nullptr)
        memcpy(&m_Descriptor, pDescriptor, sizeof(m_Descriptor));
    if (m_pConfFile != nullptr)
        m_IODeviceMapper.LoadIODeviceMapperRules(*m_pConfFile);

    SetDefaultConfig(&m_cmd.config);
    m_bInited = true;
    CreateRecordingIfEnabled();
}

ZelmEffectInterface::~ZelmEffectInterface() {
    // The servers that reach this effect's regions stop first: their threads
    // must not find the regions gone.
    if (m_pServers != nullptr)
        m_pServers->CloseEffectServersOf(this);
    m_AshmemRegions.Clear();
    // No activity callback runs into this effect once the tracker stopped.
    m_MasterSessionState.Stop();
    // The helper goes first: it lets go of its preset handle while the set
    // is still held.
    m_pSoundModeHelper.reset();
    m_AudioPath.SetRecorder(nullptr);
    m_pRecording.reset();
}

void ZelmEffectInterface::SetDefaultConfig(effect_config_t* pConfig) {
    // Clears the fields that are not set below as well, such as the buffer provider's callbacks.
    memset(pConfig, 0, sizeof(*pConfig));
    for (buffer_config_t* cfg : {&pConfig->inputCfg, &pConfig->outputCfg}) {
        cfg->samplingRate = kDefaultSampleRate;
        cfg->channels = AUDIO_CHANNEL_OUT_STEREO;
        cfg->format = AUDIO_FORMAT_PCM_16_BIT;
        // The mask marks every field as valid, so a reader of this configuration does not treat
        // any of them as unset.
        cfg->mask = EFFECT_CONFIG_ALL;
    }
    pConfig->inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    pConfig->outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
}

void ZelmEffectInterface::WriteStatusReply(uint32_t* replySize, void* pReplyData, int32_t status) {
    // A missing or too small reply buffer is not an error: nothing is written, and the handler's
    // return code remains the only answer.
    if (replySize == nullptr || pReplyData == nullptr || *replySize < sizeof(int32_t))
        return;
    // The capacity is read before it is replaced by the length used: a caller offering 16 bytes
    // gets the status in the first 4 and sees a size of 4.
    ByteWriter(pReplyData, *replySize).Write(status);
    *replySize = sizeof(int32_t);
}

int32_t ZelmEffectInterface::SetParametersArrayAlg(uint32_t count, const uint32_t* pIds,
                                                   const double* pValues) {
    // No engine and an engine refusal give the same -1, so the caller cannot tell them apart.
    if (!m_pOrvexFX)
        return -1;
    return m_pOrvexFX->SetParametersArray(count, pIds, pValues) ? 0 : -1;
}

void ZelmEffectInterface::RecordConfig(const effect_config_t& config) {
    ZLOGD("Configure samplerate %d channels %d", config.outputCfg.samplingRate,
          config.outputCfg.channels);
    // The new layout goes in without the engine: a failed allocation throws
    // before anything changed, and no block reaches the engine until it has
    // accepted the layout.
    m_AudioPath.Prepare(config);
    m_cmd.config = config;
    const ALGFX_AUDIO_FORMAT& formatIn = m_AudioPath.GetFormatIn();
    const ALGFX_AUDIO_FORMAT& formatOut = m_AudioPath.GetFormatOut();
    ZLOGD(
        "ZelmEffectInterface::Config input m_nChannels %d, m_nSampleRate %d m_nSampleSize %d "
        "m_nType %d",
        formatIn.m_nChannels, formatIn.m_nSampleRate, formatIn.m_nSampleSize, formatIn.m_nType);
    ZLOGD(
        "[%d][%d]ZelmEffectInterface::Config output m_nChannels %d, m_nSampleRate %d "
        "m_nSampleSize %d m_nType %d m_bAlgHasBeenInitialized %d",
        m_nIoHandle, m_nSessionId, formatOut.m_nChannels, formatOut.m_nSampleRate,
        formatOut.m_nSampleSize, formatOut.m_nType, m_cmd.bAlgHasBeenInitialized);

    // The recorder follows the configured formats, engine or not.
    if (m_pRecording)
        m_pRecording->SetAudioFormat(formatIn, formatOut);

    // Said once here rather than for every block on the audio thread.
    if (m_AudioPath.IsAccumulate() && formatOut.m_nSampleSize != 0 &&
        formatOut.m_nBitsPerSample != 16 && formatOut.m_nBitsPerSample != 32)
        ZLOGE("Not supported sample rate %d", formatOut.m_nBitsPerSample);
}

int32_t ZelmEffectInterface::Config(const effect_config_t* pConfig) {
    if (pConfig == nullptr)
        return -1;
    RecordConfig(*pConfig);
    const ALGFX_AUDIO_FORMAT& formatIn = m_AudioPath.GetFormatIn();
    const ALGFX_AUDIO_FORMAT& formatOut = m_AudioPath.GetFormatOut();
    // A format the library cannot size never reaches the engine.
    if (!m_AudioPath.IsSizable()) {
        ZLOGE("ZelmEffectInterface::Config unsupported PCM format: input %u output %u",
              static_cast<unsigned>(pConfig->inputCfg.format),
              static_cast<unsigned>(pConfig->outputCfg.format));
    } else if (m_pOrvexFX) {
        uint32_t initType =
            m_cmd.bAlgHasBeenInitialized ? eAlgInit_UpdateFormat : eAlgInit_FullInit;
        if (m_pOrvexFX->Init(&formatIn, &formatOut, initType)) {
            m_AudioPath.AcceptEngine(m_pOrvexFX->GetProcessEntry());
            if (!m_cmd.bAlgHasBeenInitialized) {
                ApplyInitialModes();
                m_cmd.bAlgHasBeenInitialized = true;
            }
            return 0;
        }
    }
    ZLOGD("Initialize failed");
    return -1;
}

void ZelmEffectInterface::UpdateAudioPath() noexcept {
    // The audio path keeps its own copy of this decision, so this has to run again whenever the
    // engine or the effect type changes; SetEffectType does so.
    m_AudioPath.SetEngineWanted(m_pOrvexFX != nullptr && IsProcessingEffect());
}

int32_t ZelmEffectInterface::Process(ZelmContext* pContext, audio_buffer_t* pIn,
                                     audio_buffer_t* pOut) noexcept {
    // The audio path takes the block first and decides whether the engine step runs. That step is
    // passed in as a callback so that the path stays unaware of the effect and its context.
    return m_AudioPath.Process(
        pIn, pOut, [this, pContext](audio_buffer_t* pBlockIn, audio_buffer_t* pBlockOut) noexcept {
            return ProcessAlg(pContext, pBlockIn, pBlockOut);
        });
}

int32_t ZelmEffectInterface::ProcessAlg(ZelmContext*, audio_buffer_t* pIn,
                                        audio_buffer_t* pOut) noexcept {
    // The context is not needed here: the engine entry and the formats were given to the audio
    // path during Config.
    return m_AudioPath.ProcessEngine(pIn, pOut);
}

void ZelmEffectInterface::ReportAudioErrors() noexcept {
    uint32_t blocks = 0;
    // False means that there is no run of refused blocks to report, so nothing is logged.
    // Otherwise the count for the whole run goes into one line, not one line per block.
    if (!m_AudioPath.TakeRefusalRun(&blocks))
        return;
    // The function is noexcept, so an exception leaving it would end the process.
    try {
        ZLOGE(
            "ORVEX ZELMAUDIO ERROR : process invalid PCM format, supported only stereo and mono "
            "(%u blocks)",
            blocks);
    } catch (...) {
        // Logging that fails (no memory) is not worth failing the command.
    }
}

int32_t ZelmEffectInterface::Command(ZelmContext*, uint32_t cmdCode, uint32_t cmdSize,
                                     void* pCmdData, uint32_t* replySize, void* pReplyData) {
    if (!IsQuietCommand(cmdCode) && OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG)) {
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
        case EFFECT_CMD_GET_PARAM:
            return EffectCmdGetParamUnsupported(cmdSize, pCmdData, replySize, pReplyData);
        case EFFECT_CMD_SET_PARAM:
        case EFFECT_CMD_SET_PARAM_DEFERRED:
            return EffectCmdStatusUnsupported(cmdCode, replySize, pReplyData, -EINVAL);
        default:
            break;
    }
    int32_t result = 0;
    if (AnswerCommonStandard(cmdCode, replySize, pReplyData, result))
        return result;
    if (cmdCode < EFFECT_CMD_FIRST_PROPRIETARY)
        return 0;
    return EffectSlCommand(cmdCode, cmdSize, pCmdData, replySize, pReplyData);
}

bool ZelmEffectInterface::AnswerCommonStandard(uint32_t cmdCode, uint32_t* replySize,
                                               void* pReplyData, int32_t& result) {
    switch (cmdCode) {
        case EFFECT_CMD_GET_CONFIG:
            result = EffectCmdGetConfig(replySize, pReplyData);
            return true;
        case EFFECT_CMD_SET_CONFIG_REVERSE:
        case EFFECT_CMD_SET_FEATURE_CONFIG:
        case EFFECT_CMD_OFFLOAD:
            result = EffectCmdStatusUnsupported(cmdCode, replySize, pReplyData, -ENOSYS);
            return true;
        case EFFECT_CMD_GET_CONFIG_REVERSE:
        case EFFECT_CMD_GET_FEATURE_SUPPORTED_CONFIGS:
        case EFFECT_CMD_GET_FEATURE_CONFIG:
            // No reverse stream and no auxiliary channel features, whatever
            // the reply offers.
            result = -ENOSYS;
            return true;
        default:
            return false;
    }
}

int32_t ZelmEffectInterface::GetDescriptor(ZelmContext*, effect_descriptor_t* pDescriptor) {
    if (pDescriptor == nullptr) {
        ZELM_REFUSE("pDescriptor is NULL");
    }
    memcpy(pDescriptor, &m_Descriptor, sizeof(m_Descriptor));
    return 0;
}

bool ZelmEffectInterface::IsInited() {
    ZLOG_ENTER();
    return m_bInited;
}

uint32_t ZelmEffectInterface::GetDevice() {
    ZLOG_ENTER();
    return m_cmd.nDevice;
}

bool ZelmEffectInterface::HasActiveSession() {
    ZLOGD("ZelmEffectInterface::HasActiveSession %d", m_cmd.bHasActiveSession);
    return m_cmd.bHasActiveSession;
}

void ZelmEffectInterface::SetHasActiveSession(bool bActive) {
    ZLOGD("ZelmEffectInterface::SetHasActiveSession %s", bActive ? "True" : "False");
    m_cmd.bHasActiveSession = bActive;
    if (m_pSoundModeHelper)
        m_pSoundModeHelper->SetProcessingNow(bActive);
}

std::vector<std::shared_ptr<CDLAlgMeters>> ZelmEffectInterface::GetAlgMeters(
    const std::string& algName) {
    // Without an engine the list is empty, so a caller can loop over the result with no extra
    // check.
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
    // The global switch overrules the rest: while it is off the answer is false, even if single
    // algorithms are still marked enabled.
    if (!IsGlobalEnabled())
        return false;
    // Stops at the first enabled algorithm. Entries with an empty name are not counted as
    // algorithms.
    for (const std::string& name : GetAlgNames()) {
        if (!name.empty() && IsEnabled(name))
            return true;
    }
    return false;
}

bool ZelmEffectInterface::SetAlgCommand(uint32_t cmdId, const void* pRecord, uint32_t size) {
    // The record is passed on as raw bytes with its size; this layer does not look inside it.
    return m_pOrvexFX && m_pOrvexFX->SetCommand(static_cast<EAlgCommand>(cmdId), pRecord, size);
}

std::set<std::string> ZelmEffectInterface::GetAlgNames() {
    if (!m_pOrvexFX)
        return {};
    return m_pOrvexFX->GetAlgNames();
}

bool ZelmEffectInterface::SetLogLevel(const std::string& tagName, uint32_t level, bool engineOnly) {
    // Without an engine this starts as false, so the final result is false even when the logger
    // accepts the level.
    bool ok = m_pOrvexFX && m_pOrvexFX->SetLogLevel(tagName, level);
    // The logger's call stands before the && so that it runs even if the engine refused. Swapping
    // the operands would skip the logger after an engine failure.
    if (!engineOnly)
        ok = OrvexLog::Instance().SetLogLevel(tagName.c_str(), level) && ok;
    return ok;
}

bool ZelmEffectInterface::SetLogOutput(const std::string& outputName, bool enable,
                                       bool engineOnly) {
    // Log lines appended to a preset or configuration file (of any effect,
    // any load) would destroy it: neither the engine nor the logger gets it.
    if (enable && FileLogOutput::NamesLoadedFile(outputName.c_str())) {
        ZLOGE("SetLogOutput: %s is a file the library loaded; refused", outputName.c_str());
        return false;
    }
    // Switching an output off skips the file check above, since only an enabled output could write
    // into a loaded file. The two results are combined as in SetLogLevel.
    bool ok = m_pOrvexFX && m_pOrvexFX->SetLogOutput(outputName, enable);
    if (!engineOnly)
        ok = OrvexLog::Instance().SetLogOutput(outputName.c_str(), enable) && ok;
    return ok;
}

bool ZelmEffectInterface::SetIsDeviceFromAF(bool bFromAF) {
    m_cmd.bIsDeviceFromAF = bFromAF;
    return true;
}

void ZelmEffectInterface::SetEffectType(uint32_t bits) {
    ZLOGD("ZelmEffectInterface::SetEffectType 0x%08x %p", bits, static_cast<void*>(this));
    m_cmd.nEffectType = bits;
    UpdateAudioPath();
}

void ZelmEffectInterface::CopyState(ZelmEffectInterface* pSource) {
    ZLOGD("[%d][%d]ZelmEffectInterface::CopyState", m_nIoHandle, m_nSessionId);
    if (pSource == nullptr || pSource == this)
        return;
    SetCustomOutputMode(pSource->GetCustomOutputMode());
    if (!SetIsDeviceFromAF(pSource->IsDeviceFromAF()))
        ZLOGE("SetIsDeviceFromAF failed while copying state");
    m_cmd.nAFDevice = pSource->m_cmd.nAFDevice;
    // A source that never had a user sound mode has none to give.
    if (pSource->m_pSoundModeHelper &&
        pSource->m_pSoundModeHelper->GetUserSoundMode() != SoundModeHelper::kModeNotSet &&
        SetUserSoundMode(pSource->m_pSoundModeHelper->GetUserSoundMode()) != 0)
        ZLOGE("SetUserSoundMode failed while copying state");
    CopyModes(*pSource);
    SetEnabled("", pSource->IsEnabled(""));
    for (const std::string& name : GetAlgNames())
        SetEnabled(name, pSource->IsEnabled(name));
    for (const auto& entry : pSource->m_cmd.mapForceBypass) {
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if ((entry.second & (1u << bit)) != 0)
                SetForceBypassAlg(entry.first, bit, true);
        }
    }
    SetHasActiveSession(pSource->HasActiveSession());
    if (m_pRecording && pSource->m_pRecording) {
        m_pRecording->SetRecordFilePrefix(pSource->m_pRecording->GetRecordFilePrefix());
        if (pSource->m_pRecording->IsEnabled())
            m_pRecording->Enable();
    }
}

void ZelmEffectInterface::CopyModes(ZelmEffectInterface& source) {
    if (!m_pSoundModeHelper || !source.m_pSoundModeHelper)
        return;
    // The modes the source's pair was chosen from (its custom output modes
    // and user sound mode are copied as well, so this effect chooses the
    // same pair). A new effect has none of its own, and while device
    // following is off no SET_DEVICE gives it an output mode.
    const auto given = [](int32_t mode) {
        return mode == SoundModeHelper::kModeNotSet ? SoundModeHelper::kModeCurrent : mode;
    };
    const int32_t om = given(source.m_pSoundModeHelper->GetSystemOutputMode());
    const int32_t sm = given(source.m_pSoundModeHelper->GetSystemSoundMode());
    if (om == SoundModeHelper::kModeCurrent && sm == SoundModeHelper::kModeCurrent)
        return;
    ZLOGD("[%d][%d]ZelmEffectInterface::CopyState modes %d %d", m_nIoHandle, m_nSessionId, om, sm);
    if (!m_cmd.bAlgHasBeenInitialized) {
        // An engine not initialised yet takes no parameters: the first
        // configuration applies the pair.
        m_cmd.nCopiedOutputMode = om;
        m_cmd.nCopiedSoundMode = sm;
        return;
    }
    if (SetActive(om, sm, false) != 0)
        ZLOGE("SetActive failed while copying state");
}

void ZelmEffectInterface::ApplyInitialModes() {
    // A mode a routing command gave this effect since the copy is its own.
    int32_t om = m_cmd.nCopiedOutputMode;
    int32_t sm = m_cmd.nCopiedSoundMode;
    if (m_pSoundModeHelper && m_pSoundModeHelper->IsOutputModeInitialized())
        om = SoundModeHelper::kModeCurrent;
    if (m_pSoundModeHelper && m_pSoundModeHelper->IsSoundModeInitialized())
        sm = SoundModeHelper::kModeCurrent;
    SetActive(om, sm, true);
}

bool ZelmEffectInterface::IsProcessActive() {
    return m_MasterSessionState.IsProcessActive();
}

void ZelmEffectInterface::AddProcessStatusListener(IEffectProcessStatusListener* pListener) {
    ZelmLock lock(m_listenersMutex);
    if (pListener != nullptr &&
        std::find(m_vProcessStatusListeners.begin(), m_vProcessStatusListeners.end(), pListener) ==
            m_vProcessStatusListeners.end())
        m_vProcessStatusListeners.push_back(pListener);
}

void ZelmEffectInterface::RemoveProcessStatusListener(IEffectProcessStatusListener* pListener) {
    // Once this returns the listener is not being called (the walk holds
    // the same lock).
    ZelmLock lock(m_listenersMutex);
    m_vProcessStatusListeners.erase(
        std::remove(m_vProcessStatusListeners.begin(), m_vProcessStatusListeners.end(), pListener),
        m_vProcessStatusListeners.end());
}

void ZelmEffectInterface::NotifyProcessStatus(bool bStarted) {
    ZelmLock lock(m_listenersMutex);
    for (IEffectProcessStatusListener* listener : m_vProcessStatusListeners) {
        if (bStarted)
            listener->OnProcessStarted(this);
        else
            listener->OnProcessStopped(this);
    }
}

void ZelmEffectInterface::ApplyLogConf(bool engineOnly) {
    if (m_pConfFile == nullptr)
        return;
    const OrvexLogConf conf(*m_pConfFile);
    for (const auto& level : conf.GetLogLevels()) {
        // A negative level means that there is nothing to set for that tag. Without this test the
        // cast would turn -1 into 4294967295.
        if (level.second >= 0)
            SetLogLevel(level.first, static_cast<uint32_t>(level.second), engineOnly);
    }
    // Outputs go through SetLogOutput and therefore through its check for loaded files, so a
    // configuration cannot direct the log into one of them.
    for (const auto& output : conf.GetLogOutputs())
        SetLogOutput(output.first, output.second, engineOnly);
}

void ZelmEffectInterface::ApplyLogConfIfDefault() {
    // No configuration file on disk: the stored or built-in text is in use.
    if (ConfFileLocator::Instance().IsMemory())
        ApplyLogConf(true);
}

bool ZelmEffectInterface::IsMatching(int32_t ioHandle, int32_t sessionId) {
    // Zero stands for any: io 0 with session 7 matches every effect of session 7, and 0 with 0
    // matches all. Otherwise both numbers must agree.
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
    // Tried first by EffectSlCommand, and null in each of the other kinds of cell.
    SlCommandMember plain;
    SlFlagCommandMember flagged;
    // Means something only together with flagged; in the other cells it is false and not read.
    bool flag;
    // Answers with status 0 and calls no handler. It is tested before the row's route.
    bool ack;
};
struct EffectHandlerRow {
    // The order is main, voice, proxy, stream, as the row macro lays it out, and m_eCommandColumn
    // is used directly as the index, so both must keep the same order.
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
// Built from the same table macro that lists the commands, so a new row there brings its handler
// cells along, and a row's place has to agree with what CommandIndex returns.
const EffectHandlerRow kEffectHandlers[] = {ZELM_COMMAND_TABLE(ZELM_EFFECT_HANDLER_ROW)};
#undef ZELM_EFFECT_HANDLER_ROW
#undef NONE
#undef ACK
#undef E_FALSE
#undef E_TRUE
#undef E
// Stops the build when the number of rows and the command count drift apart; it does not check the
// order of the rows.
static_assert(std::size(kEffectHandlers) == kCustomCommandCount, "one row per code");

// A code this effect type has no handler for is said once per process, not
// per command.
std::atomic<bool> s_notBuiltSaid[kCustomCommandCount];

int32_t NotBuilt(size_t index, uint32_t code) {
    // exchange returns the old value, so exactly one thread sees false and logs, even when several
    // send the same code at once. Relaxed order is enough because the flag guards no other data.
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
