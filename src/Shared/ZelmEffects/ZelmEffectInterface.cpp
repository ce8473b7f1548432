#include "Shared/ZelmEffects/ZelmEffectInterface.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "Alg/Shared/CDLAlgMeters.h"
#include "Alg/Shared/IOrvexFX_Generic.h"
#include "Cross/MessageData/ParameterArrayMessageData.h"
#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/UserZpsWriter.h"
#include "Cross/PresetSet/ZpsReader.h"
#include "Log/OrvexLog.h"
#include "Shared/CAPOContainer.h"
#include "Shared/IPC/CIpcManager.h"
#include "Shared/IPC/CMsgSessionData.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZACommands/CZACommandConfigChunk.h"
#include "Shared/ZACommands/CZACommandIsDefaultSoundMode.h"
#include "Shared/ZACommands/CZACommandMultipleString.h"
#include "Shared/ZACommands/CZACommandPresetSetParametersArray.h"
#include "Shared/ZACommands/CZAReplyGetSupportedOutputModeName.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmConfFile/BlackListStreamType.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

namespace {

// Codes that no effect handles: answered 0 with the reply untouched (the
// handler layer may still act on them). Table codes without a handler in
// this effect answer -1.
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

    SetDefaultConfig(&m_Config);
    m_bInited = true;
    CreateRecordingIfEnabled();
}

ZelmEffectInterface::~ZelmEffectInterface() {
    // The helper goes first: it lets go of its preset handle while the set
    // is still held.
    m_pSoundModeHelper.reset();
    m_AudioPath.SetRecorder(nullptr);
    m_pRecording.reset();
    pthread_mutex_destroy(&m_mutex);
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
    // The new layout goes in without the engine: a failed allocation throws
    // before anything changed, and no block reaches the engine until it has
    // accepted the layout.
    m_AudioPath.Prepare(*pConfig, nullptr);
    m_Config = *pConfig;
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
        formatOut.m_nSampleSize, formatOut.m_nType, m_bAlgHasBeenInitialized);

    // The recorder follows the configured formats, engine or not.
    if (m_pRecording)
        m_pRecording->SetAudioFormat(formatIn, formatOut);

    // Said once here rather than for every block on the audio thread.
    if (m_AudioPath.IsAccumulate() && formatOut.m_nSampleSize != 0 &&
        formatOut.m_nBitsPerSample != 16 && formatOut.m_nBitsPerSample != 32)
        ZLOGE("Not supported sample rate %d", formatOut.m_nBitsPerSample);

    // A format the library cannot size never reaches the engine.
    if (!m_AudioPath.IsSizable()) {
        ZLOGE("ZelmEffectInterface::Config unsupported PCM format: input %u output %u",
              static_cast<unsigned>(pConfig->inputCfg.format),
              static_cast<unsigned>(pConfig->outputCfg.format));
    } else if (m_pOrvexFX) {
        uint32_t initType = m_bAlgHasBeenInitialized ? eAlgInit_UpdateFormat : eAlgInit_FullInit;
        if (m_pOrvexFX->Init(&formatIn, &formatOut, initType)) {
            m_AudioPath.Prepare(*pConfig, m_pOrvexFX->GetProcessEntry());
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
    m_AudioPath.SetEngineWanted(m_pOrvexFX != nullptr && IsProcessingEffect());
}

int32_t ZelmEffectInterface::Process(ZelmContext* pContext, audio_buffer_t* pIn,
                                     audio_buffer_t* pOut) noexcept {
    return m_AudioPath.Process(
        pIn, pOut, [this, pContext](audio_buffer_t* pBlockIn, audio_buffer_t* pBlockOut) noexcept {
            return ProcessAlg(pContext, pBlockIn, pBlockOut);
        });
}

int32_t ZelmEffectInterface::ProcessAlg(ZelmContext*, audio_buffer_t* pIn,
                                        audio_buffer_t* pOut) noexcept {
    return m_AudioPath.ProcessEngine(pIn, pOut);
}

void ZelmEffectInterface::ReportAudioErrors() noexcept {
    uint32_t blocks = 0;
    if (!m_AudioPath.TakeRefusalRun(&blocks))
        return;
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
          m_nIoHandle, m_nSessionId, outputMode, soundMode, BoolToLowerString(forceUpdate));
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
          BoolToLowerString(bSurround));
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
    UpdateAudioPath();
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
    // Hosts may hand one buffer for both.
    memmove(reply, pCmdData, static_cast<size_t>(paramBytes));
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
    uint32_t id;
    double value;
    memcpy(&id, static_cast<const uint8_t*>(pCmdData) + sizeof(header), sizeof(id));
    memcpy(&value, static_cast<const uint8_t*>(pCmdData) + 16, sizeof(value));
    WriteStatusReply(replySize, pReplyData, SetParameter(id, value, -1, -1, 0) ? 0 : -1);
    return 0;
}

// ---- Custom commands: parameters, presets, modes, tags, transfers ----

namespace {

// Little-endian fields at a byte offset of a command or reply; the caller
// has checked that they lie inside it.
template <typename T>
T Field(const void* pData, size_t offset) {
    T v;
    memcpy(&v, static_cast<const uint8_t*>(pData) + offset, sizeof(T));
    return v;
}

template <typename T>
void PutField(void* pData, size_t offset, T v) {
    memcpy(static_cast<uint8_t*>(pData) + offset, &v, sizeof(T));
}

bool HasReply(const uint32_t* replySize, const void* pReplyData, uint64_t bytes) {
    return replySize != nullptr && pReplyData != nullptr && *replySize >= bytes;
}

// count uint32 ids starting at offset (inside the command).
std::vector<uint32_t> ReadIds(const void* pCmdData, size_t offset, uint32_t count) {
    std::vector<uint32_t> ids(count);
    if (count != 0)
        memcpy(ids.data(), static_cast<const uint8_t*>(pCmdData) + offset, 4u * size_t{count});
    return ids;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Replaces the file at path with the bytes, never in place: a temporary file
// in the same folder is written, flushed and renamed over the target, so an
// interrupted save leaves the old file or the new one, never a torn one.
// Targets that exist and are not regular files (links, devices, FIFOs) are
// refused.
bool ReplaceFile(const std::string& path, const std::vector<char>& bytes) {
    if (path.empty()) {
        ZLOGE("system zps is empty string");
        return false;
    }
    const std::string target = zplatform::ResolveDevicePath(path);
    mode_t mode = 0644;
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            ZLOGE("%s is not a regular file", path.c_str());
            return false;
        }
        mode = st.st_mode & 07777;
    }
    std::string tmp = target + ".XXXXXX";
    int fd = mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        ZLOGE("open file (%s) failed! %d, %s", path.c_str(), err, strerror(err));
        return false;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int err = errno;
        ZLOGE("write file (%s) failed! %d, %s", path.c_str(), err, strerror(err));
        unlink(tmp.c_str());
    }
    return ok;
}

// Piece and request types of the transfers in pieces.
enum : uint32_t {
    kChunkFirst = 0,
    kChunkMiddle = 1,
    kChunkLast = 2,
    kChunkWhole = 3,
};
enum : uint32_t {
    kRequestStart = 0,
    kRequestContinue = 1,
};
constexpr uint32_t kPieceHeaderSize = 12;

}  // namespace

int32_t ZelmEffectInterface::EffectSlCommand(uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                                             uint32_t* replySize, void* pReplyData) {
    switch (cmdCode) {
        case SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE:
            return EffectSlCmdLoadPresetFromFile(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_SET_TAG_EX:
            return EffectSlCmdSetTagEx(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_SET_SOUNDMODE:
            return EffectSlCmdSetUserSoundMode(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI:
            return EffectSlCmdGetParametersForGui(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE:
            return EffectSlCmdSavePresetToFile(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY:
            return EffectSlCmdGetParametersArray(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_SET_OM:
            return EffectSlCmdSetOutputMode(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_CLEAR_PARAMETERS:
            return EffectSlCmdClearParams(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_SET_PARAMETER:
            return EffectCmdSetParam(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_PRESET_SET_PARAMETER:
            return EffectSlCmdSetPresetParameter(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_PRESET_GET_PARAMETER:
            return EffectSlCmdPresetGetParameter(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_PRESET_SET_PARAMETERS_ARRAY:
            return EffectSlCmdSetPresetParameterArray(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY:
        case SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY_FROM_LATEST_USED_EFFECT:
            return EffectSlCmdPresetGetParametersArray(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_SET_PARAMETERS_ARRAY:
            return EffectSlCmdSetParametersArray(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_CLEAR_PARAMETER:
            return EffectSlCmdClearParameter(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_CLEAR_PARAMETERS_ARRAY:
            return EffectSlCmdClearParametersArray(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_GET_TAG:
            return EffectSlCmdGetTag(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_COUNT:
            return EffectSlCmdGetSupportedOutputModeCount(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_NAMES:
            return EffectSlCmdGetSupportedOutputModeNames(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_GET_SUPPORTED_TAG:
            return EffectSlCmdGetSupportedTag(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_PRESET_GET_DEFAULT_PARAMETERS_ARRAY:
            return EffectSlCmdPresetGetDefaultParametersArray(cmdSize, pCmdData, replySize,
                                                              pReplyData);
        case SL_CMD_ORVEXFX_SAVE_USER_PRESET_TO_FILE:
            return EffectSlCmdSaveUserPresetToFile(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER:
            return EffectSlCmdLoadPresetFromBuffer(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER:
            return EffectSlCmdSaveUserPresetToBuffer(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_IS_DEFAULT_SOUND_MODE:
            return EffectSlCmdIsDefaultSoundMode(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_COUNT:
            return EffectSlCmdGetSupportedSoundModeCount(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_VALUES:
            return EffectSlCmdGetSupportedSoundModeValues(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER:
            return EffectSlCmdSetConfigFromBuffer(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_CLEAR_CONFIG_FROM_BUFFER:
            return EffectSlCmdClearConfigFromBuffer(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_GET_LL_CHUNK:
            return EffectSlCmdGetChunkData(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY:
            return EffectSlCmdGetLLParameterArray(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_REQUEST_LL_SOURCE_PARAMETER_ARRAY:
            return EffectSlCmdRequestLLSourceParameterArray(cmdSize, pCmdData, replySize,
                                                            pReplyData);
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

// -- Parameters --

int32_t ZelmEffectInterface::EffectSlCmdSetParametersArray(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t*, void*) {
    ZLOG_ENTER();
    // The payload names memory by address: taking it from outside the
    // process would let any application read the audio server's memory.
    ZLOGE("SL_CMD_ORVEXFX_SET_PARAMETERS_ARRAY: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
    return -1;
}

int32_t ZelmEffectInterface::EffectSlCmdGetParametersArray(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize < 4 || pCmdData == nullptr || cmdSize < 4 + 4ull * Field<uint32_t>(pCmdData, 0)) {
        ZLOGE("SL_CMD_ORVEXFX_GET_PARAMETER_ARRAY: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    const uint32_t count = Field<uint32_t>(pCmdData, 0);
    const uint64_t needed = 4 + 8ull * count;
    if (!HasReply(replySize, pReplyData, needed)) {
        ZLOGE("SL_CMD_ORVEXFX_GET_PARAMETER_ARRAY ERROR pReplyData %p pReplySize %d", pReplyData,
              replySize != nullptr ? static_cast<int32_t>(*replySize) : 0);
        return -1;
    }
    std::vector<uint32_t> ids = ReadIds(pCmdData, 4, count);
    std::vector<double> values(count, 0.0);
    if (!Preset_GetParametersArray(count, ids.data(), values.data(), -1, -1, 0, false, false)) {
        PutField<int32_t>(pReplyData, 0, 0);
        *replySize = 4;
        return -1;
    }
    PutField<int32_t>(pReplyData, 0, static_cast<int32_t>(count));
    if (count != 0)
        memcpy(static_cast<uint8_t*>(pReplyData) + 4, values.data(), 8u * size_t{count});
    *replySize = static_cast<uint32_t>(needed);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdSetPresetParameter(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize < 16 || pCmdData == nullptr) {
        ZLOGE("SL_CMD_ORVEXFX_PRESET_SET_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    bool ok = SetParameter(Field<uint32_t>(pCmdData, 0), Field<double>(pCmdData, 4),
                           Field<int16_t>(pCmdData, 12), Field<int16_t>(pCmdData, 14), 0);
    WriteStatusReply(replySize, pReplyData, ok ? 0 : -1);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdPresetGetParameter(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    // The reply is {int32 status; double value}: it must hold 12 bytes.
    if (cmdSize < 16 || pCmdData == nullptr || !HasReply(replySize, pReplyData, 12)) {
        ZLOGE("SL_CMD_ORVEXFX_PRESET_GET_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    double value = 0.0;
    bool ok = Preset_GetParameter(Field<uint32_t>(pCmdData, 0), value, Field<int16_t>(pCmdData, 4),
                                  Field<int16_t>(pCmdData, 6), Field<uint32_t>(pCmdData, 8),
                                  Field<uint32_t>(pCmdData, 12) != 0);
    const int32_t status = ok ? 0 : -1;
    PutField(pReplyData, 0, status);
    PutField(pReplyData, 4, value);
    *replySize = 12;
    return status;
}

int32_t ZelmEffectInterface::EffectSlCmdSetPresetParameterArray(uint32_t cmdSize, void* pCmdData,
                                                                uint32_t*, void*) {
    ZLOG_ENTER();
    CZACommandPresetSetParametersArray record;
    if (!record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize))
        return -1;
    const std::vector<uint32_t>& ids = record.GetIds();
    bool ok = SetParametersArray(static_cast<uint32_t>(ids.size()), ids.data(),
                                 record.GetValues().data(), record.GetOutputMode(),
                                 record.GetSoundMode(), record.GetSubtypeMask(), record.GetFlag());
    return ok ? 0 : -1;
}

// The payload of the preset array reads: {u32 count; i16 om; i16 sm; u32
// mask; u32 flag A; u32 flag B; u32 ids[count]}; the reply {u32 count; f64
// values[count]}.
static constexpr uint32_t kPresetArrayFixedSize = 20;

namespace {

// The command holds the fixed part and every id; the reply the count and
// every value.
bool PresetArrayFits(uint32_t cmdSize, const void* pCmdData, const uint32_t* replySize,
                     const void* pReplyData, uint32_t& count) {
    if (cmdSize < kPresetArrayFixedSize || pCmdData == nullptr)
        return false;
    count = Field<uint32_t>(pCmdData, 0);
    return cmdSize >= kPresetArrayFixedSize + 4ull * count &&
           HasReply(replySize, pReplyData, 4 + 8ull * count);
}

}  // namespace

int32_t ZelmEffectInterface::EffectSlCmdPresetGetParametersArray(uint32_t cmdSize, void* pCmdData,
                                                                 uint32_t* replySize,
                                                                 void* pReplyData) {
    ZLOG_ENTER();
    uint32_t count = 0;
    if (!PresetArrayFits(cmdSize, pCmdData, replySize, pReplyData, count)) {
        ZLOGE("SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY: ERROR: pCmdData %p nCmdSize %d",
              pCmdData, cmdSize);
        return -1;
    }
    ZLOGD("[%d][%d]ZelmEffectInterface::%s effect %p", m_nIoHandle, m_nSessionId,
          "EffectSlCmdPresetGetParametersArray", static_cast<void*>(this));
    PutField(pReplyData, 0, count);
    std::vector<uint32_t> ids = ReadIds(pCmdData, kPresetArrayFixedSize, count);
    std::vector<double> values(count, 0.0);
    if (!Preset_GetParametersArray(count, ids.data(), values.data(), Field<int16_t>(pCmdData, 4),
                                   Field<int16_t>(pCmdData, 6), Field<uint32_t>(pCmdData, 8),
                                   Field<uint32_t>(pCmdData, 12) != 0,
                                   Field<uint32_t>(pCmdData, 16) != 0)) {
        return -1;
    }
    if (count != 0)
        memcpy(static_cast<uint8_t*>(pReplyData) + 4, values.data(), 8u * size_t{count});
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdPresetGetDefaultParametersArray(uint32_t cmdSize,
                                                                        void* pCmdData,
                                                                        uint32_t* replySize,
                                                                        void* pReplyData) {
    ZLOG_ENTER();
    // The same payload as the preset array read: its fixed part is 20 bytes,
    // so a shorter command is refused although 12 would pass the size check
    // of the read it mirrors.
    uint32_t count = 0;
    if (!PresetArrayFits(cmdSize, pCmdData, replySize, pReplyData, count)) {
        ZLOGE("SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY: ERROR: pCmdData %p nCmdSize %d",
              pCmdData, cmdSize);
        return -1;
    }
    PutField(pReplyData, 0, count);
    std::vector<uint32_t> ids = ReadIds(pCmdData, kPresetArrayFixedSize, count);
    // Ids the defaults lack keep what the reply held.
    std::vector<double> values(count, 0.0);
    uint8_t* out = static_cast<uint8_t*>(pReplyData) + 4;
    if (count != 0)
        memcpy(values.data(), out, 8u * size_t{count});
    if (!m_pSoundModeHelper ||
        !m_pSoundModeHelper->Preset_GetDefaultParametersArray(
            count, ids.data(), values.data(), Field<int16_t>(pCmdData, 4),
            Field<int16_t>(pCmdData, 6), Field<uint32_t>(pCmdData, 8),
            Field<uint32_t>(pCmdData, 12) != 0, Field<uint32_t>(pCmdData, 16) != 0)) {
        ZLOGE("Preset_GetDefaultParametersArray return fail");
        return -1;
    }
    if (count != 0)
        memcpy(out, values.data(), 8u * size_t{count});
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdClearParameter(uint32_t cmdSize, void* pCmdData,
                                                       uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize < 8 || pCmdData == nullptr) {
        ZLOGE("SL_CMD_ORVEXFX_CLEAR_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    bool ok = m_pSoundModeHelper && m_pSoundModeHelper->ClearParameter(Field<uint32_t>(pCmdData, 0),
                                                                       Field<int16_t>(pCmdData, 4),
                                                                       Field<int16_t>(pCmdData, 6));
    const int32_t status = ok ? 0 : -1;
    WriteStatusReply(replySize, pReplyData, status);
    return status;
}

int32_t ZelmEffectInterface::EffectSlCmdClearParametersArray(uint32_t cmdSize, void* pCmdData,
                                                             uint32_t*, void*) {
    ZLOG_ENTER();
    const uint32_t kFixed = 16;
    if (cmdSize < kFixed || pCmdData == nullptr ||
        cmdSize < kFixed + 4ull * Field<uint32_t>(pCmdData, 0)) {
        ZLOGE("SL_CMD_ORVEXFX_CLEAR_PARAMETERS_ARRAY: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    const uint32_t count = Field<uint32_t>(pCmdData, 0);
    std::vector<uint32_t> ids = ReadIds(pCmdData, kFixed, count);
    bool ok = m_pSoundModeHelper &&
              m_pSoundModeHelper->ClearParametersArray(
                  count, ids.data(), Field<int16_t>(pCmdData, 4), Field<int16_t>(pCmdData, 6),
                  Field<uint32_t>(pCmdData, 8), Field<uint32_t>(pCmdData, 12) != 0);
    return ok ? 0 : -1;
}

int32_t ZelmEffectInterface::EffectSlCmdClearParams(uint32_t, void*, uint32_t*, void*) {
    ZLOG_ENTER();
    if (!m_pPresetSet || !m_pPresetSet->IsPresetsLoaded()) {
        ZLOGE(
            "OrvexFX_ZelmAudioGeneric::ClearParameters Failed NULL != m_pPresets && "
            "m_pPresets->IsPresetsLoaded()");
        return -1;
    }
    m_pPresetSet->ClearUserPresets();
    return SetActive(-1, -1, false) == 0 ? 0 : -1;
}

int32_t ZelmEffectInterface::EffectSlCmdGetParametersForGui(uint32_t cmdSize, void* pCmdData,
                                                            uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize != 0 || pCmdData != nullptr || replySize == nullptr || pReplyData == nullptr ||
        *replySize != 12) {
        ZLOGE("SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    const uint32_t tag = m_pSoundModeHelper ? m_pSoundModeHelper->GetTag(-1, -1) : 0;
    PutField(pReplyData, 0, tag);
    int32_t om = -1, sm = -1, userSm = -1;
    if (!GetActive(om, sm, userSm)) {
        ZLOGD("SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI failed ZelmAudio_GetActive!! %d %d %d %d", om,
              sm, userSm, tag);
        return -1;
    }
    PutField(pReplyData, 4, static_cast<uint16_t>(om));
    PutField(pReplyData, 6, static_cast<uint16_t>(sm));
    PutField(pReplyData, 8, static_cast<uint16_t>(userSm));
    ZLOGD("SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI %d %d %d %d", om, sm, userSm, tag);
    return 0;
}

// -- Modes and tags --

int32_t ZelmEffectInterface::EffectSlCmdSetOutputMode(uint32_t cmdSize, void* pCmdData, uint32_t*,
                                                      void*) {
    ZLOG_ENTER();
    if (cmdSize != 2 || pCmdData == nullptr) {
        ZLOGE("SL_CMD_ORVEXFX_SET_OM: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    const int32_t om = Field<uint16_t>(pCmdData, 0);
    ZLOGD("EffectSlCmdSetOutputMode: to %d", om);
    return SetActive(om, -1, false);
}

int32_t ZelmEffectInterface::EffectSlCmdSetUserSoundMode(uint32_t cmdSize, void* pCmdData,
                                                         uint32_t*, void*) {
    ZLOG_ENTER();
    if (cmdSize != 2 || pCmdData == nullptr) {
        ZLOGE("SL_CMD_ORVEXFX_SET_SOUNDMODE: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    return SetUserSoundMode(Field<int16_t>(pCmdData, 0));
}

int32_t ZelmEffectInterface::EffectSlCmdSetTagEx(uint32_t cmdSize, void* pCmdData, uint32_t*,
                                                 void*) {
    ZLOG_ENTER();
    if (cmdSize != 12 || pCmdData == nullptr) {
        ZLOGE("SL_CMD_ORVEXFX_SET_TAG: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    return SetTagEx(Field<uint32_t>(pCmdData, 0), Field<uint32_t>(pCmdData, 4),
                    Field<int16_t>(pCmdData, 8), Field<int16_t>(pCmdData, 10));
}

int32_t ZelmEffectInterface::EffectSlCmdGetTag(uint32_t cmdSize, void* pCmdData,
                                               uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize != 4 || pCmdData == nullptr || replySize == nullptr || pReplyData == nullptr ||
        *replySize != 4) {
        ZLOGE("SL_CMD_ORVEXFX_PRESET_GET_TAG: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    const uint32_t tag =
        m_pSoundModeHelper
            ? m_pSoundModeHelper->GetTag(Field<int16_t>(pCmdData, 0), Field<int16_t>(pCmdData, 2))
            : 0;
    PutField(pReplyData, 0, tag);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdGetSupportedTag(uint32_t cmdSize, void* pCmdData,
                                                        uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize != 4 || pCmdData == nullptr || replySize == nullptr || pReplyData == nullptr ||
        *replySize != 4) {
        ZLOGE("SL_CMD_ORVEXFX_PRESET_GET_TAG: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
        return -1;
    }
    if (!m_pPresetSet || !m_pPresetSet->IsPresetsLoaded())
        return -1;
    const int32_t om = Field<int16_t>(pCmdData, 0);
    const int32_t sm = Field<int16_t>(pCmdData, 2);
    PutField(pReplyData, 0,
             m_pPresetSet->GetSupportedSubtypeMasks(static_cast<uint32_t>(om),
                                                    static_cast<uint32_t>(sm)));
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdGetSupportedOutputModeCount(uint32_t, void*,
                                                                    uint32_t* replySize,
                                                                    void* pReplyData) {
    ZLOG_ENTER();
    return ReplyModeCount(replySize, pReplyData, "SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_NUMBER",
                          [](IPresetSet& set) { return set.GetSupportedOutputModes().size(); });
}

int32_t ZelmEffectInterface::EffectSlCmdGetSupportedSoundModeCount(uint32_t, void*,
                                                                   uint32_t* replySize,
                                                                   void* pReplyData) {
    ZLOG_ENTER();
    return ReplyModeCount(replySize, pReplyData, "SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_COUNT",
                          [](IPresetSet& set) { return set.GetSupportedSoundModes().size(); });
}

template <typename Count>
int32_t ZelmEffectInterface::ReplyModeCount(uint32_t* replySize, void* pReplyData,
                                            const char* commandName, Count count) {
    if (replySize == nullptr || pReplyData == nullptr || *replySize != 4) {
        ZLOGE("%s: ERROR", commandName);
        return -1;
    }
    if (!m_pPresetSet || !m_pPresetSet->IsPresetsLoaded())
        return -1;
    PutField(pReplyData, 0, static_cast<uint32_t>(count(*m_pPresetSet)));
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdGetSupportedOutputModeNames(uint32_t cmdSize,
                                                                    void* pCmdData,
                                                                    uint32_t* replySize,
                                                                    void* pReplyData) {
    ZLOG_ENTER();
    if (pCmdData == nullptr ||
        !HasReply(replySize, pReplyData, CZAReplyGetSupportedOutputModeName::kMinSize)) {
        ZLOGE("SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_NAME: ERROR: pCmdData %p nCmdSize %d",
              pCmdData, cmdSize);
        return -1;
    }
    if (!m_pPresetSet || !m_pPresetSet->IsPresetsLoaded())
        return -1;
    // An output mode is named after its base system preset of the lowest
    // sound mode (preset files name presets, not modes); a mode without one
    // is named by its number.
    std::map<uint32_t, std::string> names;
    for (uint32_t om : m_pPresetSet->GetSupportedOutputModes())
        names[om] = std::to_string(om);
    std::set<uint32_t> named;
    for (const OmSm& pair : m_pPresetSet->GetSupportedOmSm()) {
        if (named.count(pair.m_nOutputMode) != 0)
            continue;
        auto base = m_pPresetSet->GetSystemPreset(pair.m_nOutputMode, pair.m_nSoundMode, 0);
        if (base && !base->GetName().empty()) {
            names[pair.m_nOutputMode] = base->GetName();
            named.insert(pair.m_nOutputMode);
        }
    }
    const std::vector<uint8_t> bytes = CZAReplyGetSupportedOutputModeName(names).ToBuffer();
    const size_t n = std::min<size_t>(bytes.size(), *replySize);
    if (n != 0)
        memcpy(pReplyData, bytes.data(), n);
    *replySize = static_cast<uint32_t>(n);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdGetSupportedSoundModeValues(uint32_t cmdSize,
                                                                    void* pCmdData,
                                                                    uint32_t* replySize,
                                                                    void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize == 0 || pCmdData == nullptr || replySize == nullptr || pReplyData == nullptr ||
        *replySize == 0) {
        ZLOGE("SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_VALUES: ERROR: pCmdData %p nCmdSize %d",
              pCmdData, cmdSize);
        return -1;
    }
    if (!m_pPresetSet || !m_pPresetSet->IsPresetsLoaded())
        return -1;
    const std::set<uint32_t> modes = m_pPresetSet->GetSupportedSoundModes();
    if (*replySize != 4ull * modes.size()) {
        ZLOGE("SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_VALUES: ERROR: pReplySize %d", *replySize);
        return -1;
    }
    size_t at = 0;
    for (uint32_t sm : modes) {
        PutField(pReplyData, at, sm);
        at += 4;
    }
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdIsDefaultSoundMode(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (pCmdData == nullptr ||
        !HasReply(replySize, pReplyData, CZACommandIsDefaultSoundMode::kMinSize)) {
        ZLOGE("SL_CMD_ORVEXFX_IS_DEFAULT_SOUND_MODE: ERROR");
        return -1;
    }
    if (!m_pPresetSet || !m_pPresetSet->IsPresetsLoaded())
        return -1;
    CZACommandIsDefaultSoundMode record;
    if (!record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize))
        return -1;
    for (size_t i = 0; i < record.GetCount(); ++i) {
        record.SetResult(i, m_pPresetSet->IsDefaultSoundMode(record.GetOutputModes()[i],
                                                             record.GetSoundModes()[i]));
    }
    const std::vector<uint8_t> bytes = record.ToBuffer();
    const size_t n = std::min<size_t>(bytes.size(), *replySize);
    memcpy(pReplyData, bytes.data(), n);
    *replySize = static_cast<uint32_t>(n);
    return 0;
}

// -- Preset files and buffers --

int32_t ZelmEffectInterface::EffectSlCmdLoadPresetFromFile(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    CZACommandMultipleString record;
    if (cmdSize < 6 || pCmdData == nullptr ||
        !record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize)) {
        ZLOGE("SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        WriteStatusReply(replySize, pReplyData, -1);
        return -1;
    }
    const std::vector<std::string>& paths = record.GetStrings();
    int32_t result = -1;
    if (paths.size() == 1 || paths.size() == 2) {
        // The reader takes regular files only: a FIFO would block this thread.
        result = LoadPresetsFile(paths[0], paths.size() == 2 ? paths[1] : std::string());
        m_nDevice = static_cast<uint32_t>(-1);
    }
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

int32_t ZelmEffectInterface::EffectSlCmdLoadPresetFromBuffer(uint32_t cmdSize, void* pCmdData,
                                                             uint32_t* replySize,
                                                             void* pReplyData) {
    ZLOG_ENTER();
    const uint32_t kHeader = 16;
    if (cmdSize < kHeader || pCmdData == nullptr ||
        cmdSize < kHeader + uint64_t{Field<uint32_t>(pCmdData, 8)}) {
        ZLOGE("SL_CMD_ORVEXFX_LOAD_PRESET_FROM_CHUNK: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    const uint32_t chunkType = Field<uint32_t>(pCmdData, 0);
    const uint32_t crc = Field<uint32_t>(pCmdData, 4);
    const uint32_t size = Field<uint32_t>(pCmdData, 8);
    const bool isUser = Field<uint32_t>(pCmdData, 12) != 0;
    const uint8_t* data = static_cast<const uint8_t*>(pCmdData) + kHeader;
    ZLOGD("EffectSlCmdLoadPresetFromChunk() m_nChunkSize %d ", size);

    int32_t result = 0;
    const size_t cap = static_cast<size_t>(ZpsReader::kMaxFileSize);
    if (!verifyChecksum(data, size, crc)) {
        ZLOGE("Checksum error !");
        result = -1;
    } else if (chunkType == kChunkWhole) {
        result = LoadPresetsFromBuffer(std::vector<uint8_t>(data, data + size), isUser);
    } else if (chunkType > kChunkWhole) {
        ZLOGE("not supported chunk type : %d", chunkType);
        result = -1;
    } else {
        if (chunkType == kChunkFirst)
            m_vZpsBuffer.clear();
        if (size > cap - std::min(cap, m_vZpsBuffer.size())) {
            // An assembly past the size of any preset file is dropped whole.
            ZLOGE("EffectSlCmdLoadPresetFromChunk() assembly exceeds %zu bytes, dropped", cap);
            std::vector<uint8_t>().swap(m_vZpsBuffer);
            result = -1;
        } else {
            m_vZpsBuffer.insert(m_vZpsBuffer.end(), data, data + size);
            ZLOGD("m_vZpsBuffer.size = %d", static_cast<int32_t>(m_vZpsBuffer.size()));
            if (chunkType == kChunkLast) {
                ZLOGD("EffectSlCmdLoadPresetFromChunk() load zps from buffer completed.");
                result = LoadPresetsFromBuffer(m_vZpsBuffer, isUser);
                std::vector<uint8_t>().swap(m_vZpsBuffer);
            }
        }
    }
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

namespace {

// The user side of the set, written to a file that it replaces whole.
int32_t SaveUserSection(const std::shared_ptr<IPresetSet>& set, const std::string& path,
                        const char* szNotLoaded) {
    if (!set || !set->IsPresetsLoaded()) {
        ZLOGE("%s", szNotLoaded);
        return -1;
    }
    std::vector<char> bytes;
    UserZpsBufferWriter writer(set, [&bytes](const std::vector<char>& out) { bytes = out; });
    if (!writer.Write() || !ReplaceFile(path, bytes)) {
        ZLOGE("ZelmEffectInterface::SavePresetsFile Failed");
        return -1;
    }
    return 0;
}

}  // namespace

int32_t ZelmEffectInterface::SavePresetsFile(const std::string& path) {
    ZLOG_ENTER();
    return SaveUserSection(m_pPresetSet, path,
                           "ZelmEffectInterface::SavePresetsFile failed m_pPresetSet && "
                           "m_pPresetSet->IsPresetsLoaded()");
}

int32_t ZelmEffectInterface::SaveUserPresetsFile(const std::string& path) {
    ZLOG_ENTER();
    return SaveUserSection(m_pPresetSet, path,
                           "ZelmEffectInterface::SaveUserPresetsFile failed m_pPresetSet && "
                           "m_pPresetSet->IsPresetsLoaded()");
}

namespace {

// A NUL-terminated path that ends inside the command; false when the
// terminator is missing.
bool PathFromCommand(const void* pCmdData, uint32_t cmdSize, std::string& path) {
    if (pCmdData == nullptr)
        return false;
    const char* text = static_cast<const char*>(pCmdData);
    const void* end = memchr(text, '\0', cmdSize);
    if (end == nullptr)
        return false;
    path.assign(text, static_cast<const char*>(end));
    return true;
}

}  // namespace

int32_t ZelmEffectInterface::EffectSlCmdSavePresetToFile(uint32_t cmdSize, void* pCmdData,
                                                         uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    std::string path;
    if (cmdSize < 6 || !PathFromCommand(pCmdData, cmdSize, path)) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    const int32_t result = SavePresetsFile(path);
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

int32_t ZelmEffectInterface::EffectSlCmdSaveUserPresetToFile(uint32_t cmdSize, void* pCmdData,
                                                             uint32_t* replySize,
                                                             void* pReplyData) {
    ZLOG_ENTER();
    std::string path;
    if (cmdSize < 6 || !PathFromCommand(pCmdData, cmdSize, path)) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_USER_PRESETS_TO_FILE: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    const int32_t result = SaveUserPresetsFile(path);
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

// -- Transfers in pieces --

int32_t ZelmEffectInterface::GetChunkPiece(const std::vector<uint8_t>& item, uint32_t requestType,
                                           uint32_t offset, uint32_t maxPiece, uint32_t* replySize,
                                           void* pReplyData, bool& inProgress) {
    if (!HasReply(replySize, pReplyData, uint64_t{kPieceHeaderSize} + maxPiece))
        return -1;
    size_t start = 0;
    size_t n = 0;
    uint32_t chunkType = kChunkWhole;
    if (requestType == kRequestStart) {
        if (item.size() >= maxPiece) {
            n = maxPiece;
            chunkType = kChunkFirst;
            inProgress = true;
        } else {
            n = item.size();
            chunkType = kChunkWhole;
            inProgress = false;
        }
    } else if (requestType == kRequestContinue && inProgress) {
        // The reader keeps the offset; one past the item is a reader's fault.
        if (offset > item.size())
            return -1;
        start = offset;
        const size_t remaining = item.size() - start;
        if (remaining <= maxPiece) {
            n = remaining;
            chunkType = kChunkLast;
            inProgress = false;
        } else {
            n = maxPiece;
            chunkType = kChunkMiddle;
        }
    } else {
        ZLOGE("SL_CMD_ORVEXFX_GET_LL_CHUNK: ERROR ChunkType is wrong");
        return 22;
    }
    uint8_t* reply = static_cast<uint8_t*>(pReplyData);
    if (n != 0)
        memcpy(reply + kPieceHeaderSize, item.data() + start, n);
    PutField(reply, 8, static_cast<uint32_t>(n));
    PutField(reply, 4, chunkType);
    PutField(reply, 0, Crc32(item.data() + start, n));
    *replySize = static_cast<uint32_t>(kPieceHeaderSize + n);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdSaveUserPresetToBuffer(uint32_t cmdSize, void* pCmdData,
                                                               uint32_t* replySize,
                                                               void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize < 12 || pCmdData == nullptr) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    const uint32_t request = Field<uint32_t>(pCmdData, 0);
    const uint32_t maxPiece = Field<uint32_t>(pCmdData, 4);
    const uint32_t offset = Field<uint32_t>(pCmdData, 8);
    ZLOGD("EffectSlCmdSaveUserPresetToBuffer() nChunkType = %d  ChunkSize = %d", request, maxPiece);
    if (!HasReply(replySize, pReplyData, uint64_t{kPieceHeaderSize} + maxPiece)) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    if (request == kRequestStart) {
        if (!m_pPresetSet) {
            ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR m_pPresets == NULL");
            return -1;
        }
        std::vector<uint8_t> data;
        UserZpsBufferWriter writer(m_pPresetSet, [&data](const std::vector<char>& out) {
            data.assign(out.begin(), out.end());
        });
        if (!writer.Write())
            return -1;
        m_vUserPresetData = std::move(data);
        ZLOGD("EffectSlCmdSaveUserPresetToBuffer() m_vUserPresetData.size() = %d",
              static_cast<int32_t>(m_vUserPresetData.size()));
    } else if (request != kRequestContinue || !m_bUserPresetTransfer) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR ChunkType is wrong");
        return -1;
    }
    if (GetChunkPiece(m_vUserPresetData, request, offset, maxPiece, replySize, pReplyData,
                      m_bUserPresetTransfer) != 0) {
        ZLOGE("SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    // The last piece is out: the copy is no longer needed.
    if (!m_bUserPresetTransfer)
        std::vector<uint8_t>().swap(m_vUserPresetData);
    return 0;
}

namespace {

// One piece of a link-law item for the request {request type, largest
// piece M, offset} at pRequest: the piece's result, or -22 (the link-law
// reads' refusal) when the reply or the offset does not fit.
int32_t ServeLinkLawPiece(ZelmEffectInterface& effect, const char* szName,
                          const std::vector<uint8_t>& item, const void* pRequest,
                          uint32_t* replySize, void* pReplyData, bool& inProgress) {
    int32_t result =
        effect.GetChunkPiece(item, Field<uint32_t>(pRequest, 0), Field<uint32_t>(pRequest, 8),
                             Field<uint32_t>(pRequest, 4), replySize, pReplyData, inProgress);
    if (result < 0) {
        ZLOGE("%s: parameters have some error", szName);
        return -22;
    }
    return result;
}

}  // namespace

int32_t ZelmEffectInterface::EffectSlCmdGetChunkData(uint32_t cmdSize, void* pCmdData,
                                                     uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    const char* kName = "EffectSlCmdGetChunkData";
    if (cmdSize < 16 || pCmdData == nullptr || !HasReply(replySize, pReplyData, kPieceHeaderSize)) {
        ZLOGE("%s: parameters have some error", kName);
        return -22;
    }
    std::vector<uint8_t> item;
    if (!m_pSoundModeHelper || !m_pSoundModeHelper->GetChunk(Field<uint32_t>(pCmdData, 0), item)) {
        ZLOGE("%s: GetChunk fail", kName);
        return -22;
    }
    return ServeLinkLawPiece(*this, kName, item, static_cast<const uint8_t*>(pCmdData) + 4,
                             replySize, pReplyData, m_bChunkTransfer);
}

int32_t ZelmEffectInterface::EffectSlCmdGetLLParameterArray(uint32_t cmdSize, void* pCmdData,
                                                            uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    const char* kName = "EffectSlCmdGetLLParameterArray";
    if (cmdSize < 12 || pCmdData == nullptr || !HasReply(replySize, pReplyData, kPieceHeaderSize)) {
        ZLOGE("%s: parameters have some error", kName);
        return -22;
    }
    ZLOGD("[%d][%d]%s: processing on this I/O ", m_nIoHandle, m_nSessionId, kName);
    // Without link laws (or presets) the item is a message of no parameters.
    std::vector<uint32_t> ids;
    std::vector<double> values;
    if (m_pSoundModeHelper)
        m_pSoundModeHelper->GetLinkLawForMasterAndTarget(ids, values);
    const std::vector<uint8_t> item = GetParameterArrayMessageData(ids, values).Serialize();
    return ServeLinkLawPiece(*this, kName, item, pCmdData, replySize, pReplyData, m_bChunkTransfer);
}

int32_t ZelmEffectInterface::EffectSlCmdRequestLLSourceParameterArray(uint32_t cmdSize,
                                                                      void* pCmdData,
                                                                      uint32_t* replySize,
                                                                      void* pReplyData) {
    ZLOG_ENTER();
    const char* kName = "EffectSlCmdRequestLLSourceParameterArray";
    if (cmdSize < 12 || pCmdData == nullptr || !HasReply(replySize, pReplyData, kPieceHeaderSize)) {
        ZLOGE("%s: parameters have some error", kName);
        return -22;
    }
    std::map<uint32_t, double> sources;
    if (m_pSoundModeHelper)
        sources = m_pSoundModeHelper->GetLinkLawSourceParameterArray();
    const std::vector<uint8_t> item = LinkLawSourceParameterArrayMessageData(sources).Serialize();
    return ServeLinkLawPiece(*this, kName, item, pCmdData, replySize, pReplyData, m_bChunkTransfer);
}

// -- Configuration text --

int32_t ZelmEffectInterface::ReloadConfFile() {
    if (m_pConfFile != nullptr)
        ConfFileLocator::Instance().Load(*m_pConfFile);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdSetConfigFromBuffer(uint32_t cmdSize, void* pCmdData,
                                                            uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (!ConfFileLocator::Instance().IsMemory()) {
        ZLOGE("SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER: ERROR: config is loaded from file");
        return -1;
    }
    CZACommandConfigChunk record;
    if (!record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize)) {
        ZLOGE("SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        return -1;
    }
    const std::vector<uint8_t>& data = record.GetData();
    ZLOGD("EffectSlCmdSetConfigFromBuffer() m_nChunkSize %d ", static_cast<int32_t>(data.size()));
    int32_t result = 0;
    const uint32_t chunkType = record.GetChunkType();
    if (!verifyChecksum(data.data(), data.size(), record.GetCrc())) {
        ZLOGE("Checksum error !");
        result = -1;
    } else if (chunkType > kChunkWhole) {
        ZLOGE("not supported chunk type : %d", chunkType);
        result = -1;
    } else {
        if (chunkType == kChunkFirst || chunkType == kChunkWhole)
            ConfFileLocator::ClearMemoryText();
        if (!ConfFileLocator::AppendMemoryText(data.data(), data.size())) {
            // Text past the cap is dropped whole, rather than kept cut short.
            ZLOGE("EffectSlCmdSetConfigFromBuffer() text exceeds %zu bytes, dropped",
                  ConfFileLocator::kMaxMemoryTextSize);
            ConfFileLocator::ClearMemoryText();
            result = -1;
        } else if (chunkType == kChunkLast || chunkType == kChunkWhole) {
            result = ReloadConfFile();
        }
    }
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

int32_t ZelmEffectInterface::EffectSlCmdClearConfigFromBuffer(uint32_t, void*, uint32_t* replySize,
                                                              void* pReplyData) {
    ZLOG_ENTER();
    if (!ConfFileLocator::Instance().IsMemory()) {
        ZLOGE("SL_CMD_ORVEXFX_CLEAR_CONFIG_FROM_BUFFER: ERROR: config is loaded from file");
        WriteStatusReply(replySize, pReplyData, -1);
        return -1;
    }
    ConfFileLocator::ClearMemoryText();
    ReloadConfFile();
    WriteStatusReply(replySize, pReplyData, 0);
    return 0;
}

// ---- end of the custom command block ----

// ---- Recording and track information ----

void ZelmEffectInterface::CreateRecordingIfEnabled() {
    if ((m_Descriptor.flags & EFFECT_FLAG_NO_PROCESS) != 0 || m_pConfFile == nullptr)
        return;
    int32_t enabled = 0;
    if (m_pConfFile->LoadIntVal("Recording_tool", "enabled", enabled) && enabled != 0) {
        m_pRecording = std::make_shared<ZelmEffectRecording>(GetPlatformLevel(), m_pConfFile,
                                                             m_nIoHandle, m_nSessionId);
        m_AudioPath.SetRecorder(m_pRecording.get());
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
