// The base of every effect instance handed to the audio framework: identity,
// PCM formats, the link to the engine facade, the process path and the
// dispatch of every command code to one handler. The handlers live beside
// ZelmEffectInterface.cpp by concern: ZelmEffectStandardCommands.cpp,
// ZelmEffectParameterCommands.cpp, ZelmEffectPresetCommands.cpp,
// ZelmEffectConfCommands.cpp, ZelmEffectRecordingCommands.cpp,
// ZelmEffectControlCommands.cpp and ZelmEffectServerCommands.cpp.
//
// The audio path (Process, ProcessAlg and what they call) is the effect's
// EffectAudioPath, which Config prepares; see there for what it may do on
// the audio thread and why Config and Process never overlap.
#pragma once

#include <hardware/audio_effect.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Alg/Shared/IOrvexFX_Generic.h"
#include "AlgFxApi.h"
#include "Cross/PresetSet/PresetBytes.h"
#include "Shared/IPC/CMasterSessionState.h"
#include "Shared/IPC/IProcessStatusCallback.h"
#include "Shared/SoundModeHelper/IEngineParameterSink.h"
#include "Shared/Utils/ZelmMutex.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmConfFile/CIODeviceMapper.h"
#include "Shared/ZelmEffects/EffectAudioPath.h"
#include "Shared/ZelmEffects/EffectCommandMutex.h"
#include "Shared/ZelmEffects/ZelmAshmemRegions.h"

namespace OrvexFX {

class BlackListStreamType;
class CDLAlgMeters;
class CProcessTimerState;
class IPresetSet;
class PresetLoad;
class PresetLoadWork;
class SoundModeHelper;
class CIniFile;
class COrvexFXManager;
class CZelmHandler;
class IEffectServers;
class ZelmAshmemMemory;
class ZelmEffectRecording;
class ZelmEffectInterface;

// Told when audio starts or stops flowing through an effect (on the
// activity tracker's tick thread; never takes the effects manager's lock).
class IEffectProcessStatusListener {
  public:
    virtual ~IEffectProcessStatusListener() = default;
    virtual void OnProcessStarted(ZelmEffectInterface* pEffect) = 0;
    virtual void OnProcessStopped(ZelmEffectInterface* pEffect) = 0;
};
struct ZelmContext;

class ZelmEffectInterface : public IEngineParameterSink {
  public:
    // Bits of m_cmd.nEffectType.
    static constexpr uint32_t kEffectTypeProcessing = 2;
    static constexpr uint32_t kEffectTypeMaster = 4;

    ZelmEffectInterface(const effect_descriptor_t* pDescriptor, int32_t sessionId, int32_t ioHandle,
                        CIniFile* pConfFile, COrvexFXManager* pEngineManager);
    virtual ~ZelmEffectInterface() = 0;
    ZelmEffectInterface(const ZelmEffectInterface&) = delete;
    ZelmEffectInterface& operator=(const ZelmEffectInterface&) = delete;

    int32_t SetParametersArrayAlg(uint32_t count, const uint32_t* pIds,
                                  const double* pValues) override;
    // Audio thread: one block from the framework, through the audio path,
    // with ProcessAlg as its engine step. 0 when the engine processed it, or
    // when an effect without an engine copied it; -1 when a block meant for
    // the engine was copied instead, or the block could not be sized (then
    // nothing is touched).
    virtual int32_t Process(ZelmContext* pContext, audio_buffer_t* pIn,
                            audio_buffer_t* pOut) noexcept;
    virtual int32_t Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                            void* pCmdData, uint32_t* replySize,
                            void* pReplyData) ZELM_REQUIRES_COMMAND_LOCK;
    virtual int32_t GetDescriptor(ZelmContext* pContext, effect_descriptor_t* pDescriptor);
    // Audio thread: hands one buffer pair to the engine, if the engine holds
    // the layout of the current configuration. -1 for null buffers (nothing
    // touched), zero or unequal frame counts, and blocks the engine does not
    // take (counted); those are copied by the library instead. An effect
    // that overrides it gets every block Process means for the engine.
    virtual int32_t ProcessAlg(ZelmContext* pContext, audio_buffer_t* pIn,
                               audio_buffer_t* pOut) noexcept;
    // The audio path the entry point may run in place of Process: only an
    // effect whose Process is exactly its path's, with the engine as the
    // step, gives one (null here).
    virtual EffectAudioPath* InlineAudioPath() noexcept { return nullptr; }
    // The effect's state at info level: modes and tag, version, force
    // bypasses, preset files, whether it processes. 0.
    virtual int32_t Dump() ZELM_REQUIRES_COMMAND_LOCK;
    virtual int32_t GetSoundModeByAudioMode(int32_t audioMode) = 0;
    virtual int32_t GetOutputModeByDevice(uint32_t device) = 0;

    virtual bool IsInited();
    virtual uint32_t GetDevice() ZELM_REQUIRES_COMMAND_LOCK;
    virtual const effect_descriptor_t* GetDescriptorPtr() { return &m_Descriptor; }
    virtual int32_t GetSessionId() { return m_nSessionId; }
    virtual int32_t GetIoHandle() { return m_nIoHandle; }
    virtual bool HasActiveSession() ZELM_REQUIRES_COMMAND_LOCK;
    virtual void SetHasActiveSession(bool bActive) ZELM_REQUIRES_COMMAND_LOCK;

    // Takes the framework's configuration: the formats (written even when
    // refused), the buffer descriptors and the scratch buffer of accumulate
    // mode, then asks the engine. Refuses (-1) a format outside the sample
    // table without asking the engine. A refused configuration leaves the
    // engine out of the audio path until a later one is accepted.
    virtual int32_t Config(const effect_config_t* pConfig) ZELM_REQUIRES_COMMAND_LOCK;

    // ---- Presets and modes: forwarded to the sound-mode helper ----
    // Modes of -1 stand for the active ones. Reads give the values of the
    // pair's handle, that is with the pair's enabled tags applied.
    // useEnabledMasks and requireAll are the default read's flags (the
    // pair's enabled tags; every id found); the helper's reads take them
    // for the same callers and read the pair's handle either way.
    virtual bool Preset_GetParameter(uint32_t id, double& value, int32_t om, int32_t sm,
                                     uint32_t mask,
                                     bool useEnabledMasks) ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool Preset_GetParametersArray(uint32_t count, const uint32_t* pIds, double* pValues,
                                           int32_t om, int32_t sm, uint32_t mask,
                                           bool useEnabledMasks,
                                           bool requireAll) ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool SetParameter(uint32_t id, double value, int32_t om, int32_t sm,
                              uint32_t mask) ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool SetParametersArray(uint32_t count, const uint32_t* pIds, const double* pValues,
                                    int32_t om, int32_t sm,
                                    uint32_t mask) ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool SetParametersArray(uint32_t count, const uint32_t* pIds, const double* pValues,
                                    int32_t om, int32_t sm, uint32_t mask,
                                    bool add) ZELM_REQUIRES_COMMAND_LOCK;
    // 0 on success, -1 without an engine or when the helper refuses.
    virtual int32_t SetActive(int32_t outputMode, int32_t soundMode,
                              bool forceUpdate) ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool GetActive(int32_t& outputMode, int32_t& soundMode,
                           int32_t& userSoundMode) ZELM_REQUIRES_COMMAND_LOCK;
    // The pair whose presets the effect applies (a user sound mode in use
    // included); false while the modes or the presets are not set.
    bool GetPairInUse(int32_t& outputMode, int32_t& soundMode) ZELM_REQUIRES_COMMAND_LOCK;
    // Both load into the effect's preset set (shared with the other effects
    // of its handler), then re-apply the active preset: 0 or -1.
    virtual int32_t LoadPresetsFile(const std::string& zpsFileName,
                                    const std::string& userZpsFileName) ZELM_REQUIRES_COMMAND_LOCK;
    virtual int32_t LoadPresetsFile(const char* szZpsFileName,
                                    const char* szUserZpsFileName) ZELM_REQUIRES_COMMAND_LOCK;
    virtual int32_t LoadPresetsFromBuffer(const std::vector<uint8_t>& bytes,
                                          bool isUserPreset) ZELM_REQUIRES_COMMAND_LOCK;
    // 0 or -1.
    virtual int32_t SetTagEx(uint32_t nTagDisable, uint32_t nTagEnable, int32_t om,
                             int32_t sm) ZELM_REQUIRES_COMMAND_LOCK;
    virtual int32_t SetUserSoundMode(int32_t mode) ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool SetCustomOutputMode(uint32_t systemOm,
                                     uint32_t customOm) ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool SetCustomOutputMode(const std::map<uint32_t, uint32_t>& map)
        ZELM_REQUIRES_COMMAND_LOCK;
    virtual std::map<uint32_t, uint32_t> GetCustomOutputMode() ZELM_REQUIRES_COMMAND_LOCK;
    virtual void SetSurround(bool bSurround) ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool IsZelmSenseEnabled() ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool SetZelmSenseEnabled(bool bEnable) ZELM_REQUIRES_COMMAND_LOCK;
    // Gives the effect the preset set it shares with the other effects of its
    // handler; the active preset is re-applied from it when it holds presets.
    virtual void SetPresetSet(std::shared_ptr<IPresetSet> pPresetSet) ZELM_REQUIRES_COMMAND_LOCK;
    virtual std::shared_ptr<IPresetSet> GetPresetSet() ZELM_REQUIRES_COMMAND_LOCK;
    SoundModeHelper* GetSoundModeHelper() { return m_pSoundModeHelper.get(); }
    const std::string& GetZpsFileName() const ZELM_REQUIRES_COMMAND_LOCK {
        return m_cmd.sZpsFileName;
    }
    const std::string& GetUserZpsFileName() const ZELM_REQUIRES_COMMAND_LOCK {
        return m_cmd.sUserZpsFileName;
    }
    // ---- end of the sound-mode helper block ----

    virtual std::vector<std::shared_ptr<CDLAlgMeters>> GetAlgMeters(const std::string& algName);
    virtual bool SetEnabled(const std::string& algName, bool bEnable);
    virtual bool IsEnabled(const std::string& algName);
    virtual bool IsGlobalEnabled();
    virtual bool SetIsDeviceFromAF(bool bFromAF) ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool IsDeviceFromAF() ZELM_REQUIRES_COMMAND_LOCK { return m_cmd.bIsDeviceFromAF; }

    virtual void SetEffectType(uint32_t bits) ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool IsMasterEffect() ZELM_REQUIRES_COMMAND_LOCK {
        return (m_cmd.nEffectType & kEffectTypeMaster) != 0;
    }
    virtual bool IsProcessingEffect() ZELM_REQUIRES_COMMAND_LOCK {
        return (m_cmd.nEffectType & kEffectTypeProcessing) != 0;
    }
    // Keeps per algorithm a mask of the user cases that ask for bypass; the
    // engine hears of it only when the mask turns zero or non-zero.
    virtual bool SetForceBypassAlg(const std::string& algName, uint32_t userCase,
                                   bool bBypass) ZELM_REQUIRES_COMMAND_LOCK;
    virtual bool SetAlgCommand(uint32_t cmdId, const void* pRecord, uint32_t size);
    virtual std::set<std::string> GetAlgNames();

    // The signature of every command handler the command table
    // (Shared/ZelmCommandTable.h) names: (command size, command data, reply
    // size, reply). Each bounds its reads by the command size and its writes
    // by the reply size; a refused command changes nothing.
    using SlCommandHandler = int32_t(uint32_t cmdSize, void* pCmdData, uint32_t* replySize,
                                     void* pReplyData);
    // The same with a flag first, for one handler serving two codes (the
    // table's E_TRUE / E_FALSE).
    using SlFlagCommandHandler = int32_t(bool flag, uint32_t cmdSize, void* pCmdData,
                                         uint32_t* replySize, void* pReplyData);

    // Standard commands (ZelmEffectStandardCommands.cpp).
    virtual int32_t EffectCmdInit(uint32_t* replySize, void* pReplyData);
    virtual int32_t EffectCmdEnable(uint32_t* replySize, void* pReplyData);
    virtual int32_t EffectCmdDisable(uint32_t* replySize, void* pReplyData);
    virtual SlCommandHandler EffectCmdSetDevice ZELM_REQUIRES_COMMAND_LOCK;
    virtual SlCommandHandler EffectCmdSetAudioMode ZELM_REQUIRES_COMMAND_LOCK;
    virtual SlCommandHandler EffectCmdSetVolume;
    virtual SlCommandHandler EffectCmdGetParam ZELM_REQUIRES_COMMAND_LOCK;
    virtual SlCommandHandler EffectCmdSetParam ZELM_REQUIRES_COMMAND_LOCK;
    virtual int32_t EffectCmdReset(uint32_t* replySize, void* pReplyData);
    virtual SlCommandHandler EffectCmdSetConfig ZELM_REQUIRES_COMMAND_LOCK;
    // Answers of the standard commands this effect has no use for, written so
    // that a host reads "not supported" or "invalid argument" rather than a
    // success with nothing in it.
    virtual int32_t EffectCmdGetConfig(uint32_t* replySize,
                                       void* pReplyData) ZELM_REQUIRES_COMMAND_LOCK;
    virtual SlCommandHandler EffectCmdGetParamUnsupported;
    virtual int32_t EffectCmdStatusUnsupported(uint32_t cmdCode, uint32_t* replySize,
                                               void* pReplyData, int32_t status);
    // The standard commands every effect type answers alike: GET_CONFIG
    // (the formats recorded), and -ENOSYS for the reverse stream, the
    // auxiliary channel features and OFFLOAD. False, `result` untouched, for
    // any other code.
    bool AnswerCommonStandard(uint32_t cmdCode, uint32_t* replySize, void* pReplyData,
                              int32_t& result) ZELM_REQUIRES_COMMAND_LOCK;

    // Custom commands (codes 0x10000 and up): a lookup in the command table
    // for the row's route and this effect type's handler, one of these.
    // The handlers are called through the table, where the analysis does not
    // follow the call: the lock they need is required here.
    virtual int32_t EffectSlCommand(uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                                    uint32_t* replySize,
                                    void* pReplyData) ZELM_REQUIRES_COMMAND_LOCK;

    // Their bodies, by concern: "parameters" in ZelmEffectParameterCommands.cpp
    // (parameters, modes and tags), "presets" in ZelmEffectPresetCommands.cpp
    // (preset files, uploads and downloads), "conf" in
    // ZelmEffectConfCommands.cpp (configuration text).
    virtual SlCommandHandler EffectSlCmdLoadPresetFromFile ZELM_REQUIRES_COMMAND_LOCK;    // presets
    virtual SlCommandHandler EffectSlCmdLoadPresetFromBuffer ZELM_REQUIRES_COMMAND_LOCK;  // presets
    virtual SlCommandHandler EffectSlCmdSavePresetToFile ZELM_REQUIRES_COMMAND_LOCK;      // presets
    virtual SlCommandHandler EffectSlCmdSaveUserPresetToBuffer
        ZELM_REQUIRES_COMMAND_LOCK;                                           // presets
    virtual SlCommandHandler EffectSlCmdSetTagEx ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdGetParametersForGui
        ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdGetParametersArray
        ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    // Always refused here: the payload carries addresses, which only callers
    // inside this process may hand over (they call SetParametersArray).
    virtual SlCommandHandler EffectSlCmdSetParametersArray;                           // parameters
    virtual SlCommandHandler EffectSlCmdSetUserSoundMode ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdSetOutputMode ZELM_REQUIRES_COMMAND_LOCK;     // parameters
    virtual SlCommandHandler EffectSlCmdClearParams ZELM_REQUIRES_COMMAND_LOCK;       // parameters
    virtual SlCommandHandler EffectSlCmdClearParameter ZELM_REQUIRES_COMMAND_LOCK;    // parameters
    virtual SlCommandHandler EffectSlCmdClearParametersArray
        ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdSetPresetParameter
        ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdPresetGetParameter
        ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdPresetGetParametersArray
        ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdPresetGetDefaultParametersArray
        ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdSetPresetParameterArray
        ZELM_REQUIRES_COMMAND_LOCK;                                         // parameters
    virtual SlCommandHandler EffectSlCmdGetTag ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdGetSupportedOutputModeCount
        ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdGetSupportedOutputModeNames
        ZELM_REQUIRES_COMMAND_LOCK;                                                  // parameters
    virtual SlCommandHandler EffectSlCmdGetSupportedTag ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdSaveUserPresetToFile ZELM_REQUIRES_COMMAND_LOCK;  // presets
    virtual SlCommandHandler EffectSlCmdIsDefaultSoundMode
        ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdGetSupportedSoundModeCount
        ZELM_REQUIRES_COMMAND_LOCK;  // parameters
    virtual SlCommandHandler EffectSlCmdGetSupportedSoundModeValues
        ZELM_REQUIRES_COMMAND_LOCK;                                               // parameters
    virtual SlCommandHandler EffectSlCmdSetConfigFromBuffer;                      // conf
    virtual SlCommandHandler EffectSlCmdClearConfigFromBuffer;                    // conf
    virtual SlCommandHandler EffectSlCmdGetChunkData ZELM_REQUIRES_COMMAND_LOCK;  // presets
    virtual SlCommandHandler EffectSlCmdGetLLParameterArray ZELM_REQUIRES_COMMAND_LOCK;  // presets
    virtual SlCommandHandler EffectSlCmdRequestLLSourceParameterArray
        ZELM_REQUIRES_COMMAND_LOCK;  // presets
    // Write the user side of the preset set to a file, replacing it whole
    // (a temporary file in the same folder, then a rename): 0 or -1. The two
    // differ only in their messages.
    virtual int32_t SavePresetsFile(const std::string& path) ZELM_REQUIRES_COMMAND_LOCK;
    virtual int32_t SaveUserPresetsFile(const std::string& path) ZELM_REQUIRES_COMMAND_LOCK;

    // Preset loads in steps (the codes IsPresetLoadCommand names), so that
    // the effects manager can run the long part outside its lock
    // (PresetLoadWork::Run: an upload piece's CRC and copy, a load's read
    // and parse). Begin decodes a load command (an
    // upload's sizes are checked before any of its bytes are read) and
    // prepares its work; null when the command was answered at once
    // (`result` is then its answer). End takes the work once run (the piece
    // onto the assembly, the load applied), writes the status reply and
    // gives the command's answer.
    std::unique_ptr<PresetLoadWork> BeginPresetLoadCommand(
        uint32_t cmdCode, uint32_t cmdSize, void* pCmdData, uint32_t* replySize, void* pReplyData,
        int32_t& result) ZELM_REQUIRES_COMMAND_LOCK;
    int32_t EndPresetLoadCommand(uint32_t cmdCode, PresetLoadWork& work, uint32_t* replySize,
                                 void* pReplyData) ZELM_REQUIRES_COMMAND_LOCK;
    // Re-reads the configuration from its source: 0.
    virtual int32_t ReloadConfFile();
    // One piece of an item for a reading command (the piece reply: CRC-32,
    // chunk type, N, then N bytes). Request 0 starts a transfer, 1 continues
    // it from the offset the reader keeps. 0 when served; 22 for a request
    // type that does not fit the state (nothing written); -1 when the reply
    // cannot hold 12 + maxPiece bytes or the offset lies past the item (the
    // caller's refusal, nothing written).
    virtual int32_t GetChunkPiece(const std::vector<uint8_t>& item, uint32_t requestType,
                                  uint32_t offset, uint32_t maxPiece, uint32_t* replySize,
                                  void* pReplyData, bool& inProgress);

    // Control, interprocess and session commands
    // (ZelmEffectControlCommands.cpp). Names in payloads are read only
    // within the command (strnlen up to its size).
    virtual SlFlagCommandHandler EffectSlCmdSetEnabled ZELM_REQUIRES_COMMAND_LOCK;
    virtual SlCommandHandler EffectSlCmdSetSmoothingEnable;
    virtual SlFlagCommandHandler EffectSlCmdSetZelmSenseEnabled ZELM_REQUIRES_COMMAND_LOCK;
    virtual SlCommandHandler EffectSlCmdSetCustomOutputMode ZELM_REQUIRES_COMMAND_LOCK;
    virtual SlFlagCommandHandler EffectSlCmdOrvexFxEnableAFDevice ZELM_REQUIRES_COMMAND_LOCK;
    virtual SlCommandHandler EffectSlCmdSetForceBypass ZELM_REQUIRES_COMMAND_LOCK;
    virtual SlCommandHandler EffectSlCmdIsAnyAlgEnabled;
    virtual SlCommandHandler EffectSlCmdSetSystemVolume;
    virtual SlCommandHandler EffectSlCmdSetSourceMetaData ZELM_REQUIRES_COMMAND_LOCK;
    virtual SlCommandHandler EffectSlCmdOrvexFxOpenClientPipe;
    virtual SlCommandHandler EffectSlCmdOrvexFxCloseClientPipe;
    virtual SlCommandHandler EffectSlCmdOrvexFxSetActivePids;
    virtual SlCommandHandler EffectSlCmdOrvexFxSetZelmSenseData;
    virtual SlCommandHandler EffectSlCmdOrvexFxSetZelmSenseDataEx;
    virtual SlCommandHandler EffectSlCmdOrvexFxSetIoInfo;
    virtual SlCommandHandler EffectSlCmdOrvexFxSetPresetSelectorIndex;
    // Not reached by the dispatch (GET_SESSION_DATA is answered with 0): a
    // session-data message with reason 1.
    virtual SlCommandHandler EffectSlCmdGetSessionData;
    // The force-bypass masks per algorithm name (only non-zero ones are kept).
    const std::map<std::string, uint32_t>& GetForceBypassMap() const ZELM_REQUIRES_COMMAND_LOCK {
        return m_cmd.mapForceBypass;
    }
    // Distinct algorithm names the force-bypass map holds at most: names come
    // from any app, and a copy of the state replays every entry.
    static constexpr size_t kMaxForceBypassNames = 32;
    float GetSystemVolumeGain() const ZELM_REQUIRES_COMMAND_LOCK { return m_cmd.fSystemVolumeGain; }

    // Takes over a source effect's state: custom output modes, device
    // following, the user sound mode, the output and sound mode its active
    // pair was chosen from, enable states, force-bypass requests, the
    // session flag and the recording switch. A null source does nothing.
    virtual void CopyState(ZelmEffectInterface* pSource) ZELM_REQUIRES_COMMAND_LOCK;
    // Whether the effect's activity tracker sees audio flowing now.
    virtual bool IsProcessActive() ZELM_REQUIRES_COMMAND_LOCK;
    // The tracker fed by the audio path: every process call is counted, and
    // its start flag is a bit of the path's word (see EffectAudioPath).
    CMasterSessionState* GetMasterSessionState() { return &m_MasterSessionState; }
    // Told on the tracker's tick thread when audio starts or stops flowing
    // through this effect. Add and remove on command threads; never from
    // inside a callback.
    void AddProcessStatusListener(IEffectProcessStatusListener* pListener);
    void RemoveProcessStatusListener(IEffectProcessStatusListener* pListener);

    // The configuration's log levels and outputs (engine only when
    // engineOnly); the second only while no configuration file is in use.
    virtual void ApplyLogConf(bool engineOnly);
    virtual void ApplyLogConfIfDefault();

    // True when each non-zero argument equals the instance's own value.
    virtual bool IsMatching(int32_t ioHandle, int32_t sessionId);
    virtual bool IsAnyAlgEnabled();
    // The engine's trace level and outputs; unless engineOnly, the library's
    // logger too. True when every call made succeeded.
    virtual bool SetLogLevel(const std::string& tagName, uint32_t level, bool engineOnly);
    virtual bool SetLogOutput(const std::string& outputName, bool enable, bool engineOnly);
    // ---- Servers and shared memory (ZelmEffectServerCommands.cpp) ----
    // The servers the control commands reach (the network manager), handed
    // over by the front end at creation; null: those commands answer -1.
    void SetEffectServers(IEffectServers* pServers) { m_pServers = pServers; }
    // A listening Unix-domain server of that name whose descriptor messages
    // reach this effect's regions; abstract when the flag is set. 0 or -1.
    virtual int32_t CreateListenUnixSocket(bool bIsAbstractSocket, const std::string& name);
    virtual int32_t CloseDestroyUnixSocket(const std::string& name);
    virtual bool SetAshmemMemory(const std::shared_ptr<ZelmAshmemMemory>& pMemory);
    virtual bool ReleaseAshmemMemory(const std::string& name);
    virtual bool ReadAshmemMemory(const std::string& name, void* pData, uint32_t nLength);
    virtual bool WriteAshmemMemory(const std::string& name, const void* pData, uint32_t nLength);
    ZelmAshmemRegions& GetAshmemRegions() { return m_AshmemRegions; }
    virtual SlCommandHandler EffectSlCmdTcpIpEnable;
    virtual SlCommandHandler EffectSlCmdCreateListenUnixSocket;
    virtual SlCommandHandler EffectSlCmdCloseDestroyUnixSocket;
    virtual SlCommandHandler EffectSlCmdSetLogLevel;
    virtual SlCommandHandler EffectSlCmdSetLogOutput;
    virtual SlCommandHandler EffectSlCmdApoDump ZELM_REQUIRES_COMMAND_LOCK;
    // The version line of Dump, given by the front end (which holds the
    // build's version and time).
    static void SetVersionInfo(const char* szVersion, const char* szTime, const char* szDate);

    // Recording and the framework's track information
    // (ZelmEffectRecordingCommands.cpp).
    virtual void SetRecordingEnabled(const std::string& prefix);
    virtual void SetRecordingDisabled();
    virtual int32_t SetAfTracksInfo(uint32_t reasons, uint32_t count,
                                    const uint8_t* pRecords) ZELM_REQUIRES_COMMAND_LOCK;
    virtual void CreateRecordingIfEnabled();
    virtual SlCommandHandler EffectSlCmdOrvexFxRecordingEnable;
    virtual SlCommandHandler EffectSlCmdOrvexFxRecordingDisable;
    virtual SlCommandHandler EffectSlCmdOrvexFxSetAfTracksInfo ZELM_REQUIRES_COMMAND_LOCK;
    const std::shared_ptr<ZelmEffectRecording>& GetRecording() const { return m_pRecording; }
    // A session-data message (session, io, reason) to the client pipe; -1
    // when the pipe's queue refuses it.
    virtual int32_t NotifySessionData(bool bReason);

    // Command threads: logs what the audio thread could only count since the
    // last call: the error line of a run of refused blocks, with the number
    // of blocks, once per run.
    void ReportAudioErrors() noexcept;
    // Blocks the engine should have processed but did not, since creation.
    uint32_t GetRefusedBlocks() const { return m_AudioPath.GetRefusedBlocks(); }

    // The configuration the effect's formats hold now: the last one given to
    // Config (accepted or refused), or the default before any.
    const effect_config_t& GetConfig() const ZELM_REQUIRES_COMMAND_LOCK { return m_cmd.config; }
    const ALGFX_AUDIO_FORMAT& GetFormatIn() const { return m_AudioPath.GetFormatIn(); }
    const ALGFX_AUDIO_FORMAT& GetFormatOut() const { return m_AudioPath.GetFormatOut(); }
    bool IsAccumulate() const { return m_AudioPath.IsAccumulate(); }
    bool HasEngine() const { return m_pOrvexFX != nullptr; }
    int32_t GetAFDevice() const ZELM_REQUIRES_COMMAND_LOCK { return m_cmd.nAFDevice; }

  protected:
    // CopyState's step for the modes: the source's system output and sound
    // mode, where it has them; kept for the first configuration while the
    // engine is not initialised.
    void CopyModes(ZelmEffectInterface& source) ZELM_REQUIRES_COMMAND_LOCK;
    // The first configuration's selection of the pair: the modes copied,
    // unless routing commands gave the effect its own, forced through.
    void ApplyInitialModes() ZELM_REQUIRES_COMMAND_LOCK;
    // The tracker's transitions, to every listener (tick thread).
    void NotifyProcessStatus(bool bStarted);
    // The steps of a preset load (see BeginPresetLoadCommand).
    int32_t RunPresetLoadCommand(uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                                 uint32_t* replySize, void* pReplyData) ZELM_REQUIRES_COMMAND_LOCK;
    std::unique_ptr<PresetLoad> DecodePresetFileLoad(uint32_t cmdSize, void* pCmdData,
                                                     uint32_t* replySize, void* pReplyData,
                                                     int32_t& result);
    std::unique_ptr<PresetLoadWork> DecodePresetBufferLoad(
        uint32_t cmdSize, void* pCmdData, uint32_t* replySize, void* pReplyData,
        int32_t& result) ZELM_REQUIRES_COMMAND_LOCK;
    int32_t EndPresetUpload(PresetLoadWork& work) ZELM_REQUIRES_COMMAND_LOCK;
    bool PreparePresetLoad(PresetLoad& load) ZELM_REQUIRES_COMMAND_LOCK;
    int32_t FinishPresetLoad(PresetLoad& load, bool built) ZELM_REQUIRES_COMMAND_LOCK;
    int32_t RunPresetLoad(PresetLoad& load) ZELM_REQUIRES_COMMAND_LOCK;
    // The user side of the set into the file at `path`: 0 or -1.
    int32_t SaveUserSection(const std::string& path,
                            const char* szNotLoaded) ZELM_REQUIRES_COMMAND_LOCK;
    // The 4-byte count reply of the supported-mode queries; -1 without presets.
    template <typename Count>
    int32_t ReplyModeCount(uint32_t* replySize, void* pReplyData, const char* commandName,
                           Count count) ZELM_REQUIRES_COMMAND_LOCK;
    // A status reply: written only when both pointers are present and the
    // reply holds at least 4 bytes.
    static void WriteStatusReply(uint32_t* replySize, void* pReplyData, int32_t status);
    static void SetDefaultConfig(effect_config_t* pConfig);
    // The formats of a configuration, for the audio path and the recorder,
    // without the engine: what Config does before it asks the engine. Every
    // later block is sized by them; none reaches the engine until a Config
    // the engine accepts.
    void RecordConfig(const effect_config_t& config) ZELM_REQUIRES_COMMAND_LOCK;

    // Whether the audio path's blocks are meant for the engine; after the
    // facade is made and SetEffectType.
    void UpdateAudioPath() noexcept ZELM_REQUIRES_COMMAND_LOCK;
    // A session-activity detector shared with other effects, in place of
    // the effect's own, that counts every process call (null: none). Not
    // owned: the effect holds it as long as it is set here.
    void SetActivityDetector(CProcessTimerState* pDetector) noexcept {
        m_AudioPath.SetSharedActivityDetector(pDetector);
    }

    // ---- Identity and links: set while the effect is created, before the
    // handle reaches the framework; read by every thread ----
    effect_descriptor_t m_Descriptor;
    int32_t m_nSessionId;
    int32_t m_nIoHandle;
    bool m_bInited = false;
    // Which handler column of the command table answers for this effect;
    // set by the concrete class.
    CommandColumn m_eCommandColumn = kColumnMain;
    CIniFile* m_pConfFile;
    COrvexFXManager* m_pEngineManager;
    std::shared_ptr<IOrvexFX_Generic> m_pOrvexFX;
    std::shared_ptr<ZelmEffectRecording> m_pRecording;
    // Given by the front end under the command lock while it creates the
    // effect, before the handle is handed out.
    IEffectServers* m_pServers = nullptr;
    // Made by the constructors. The helper (made by the concrete class)
    // selects and applies the active preset; what it holds is command-thread
    // state like m_cmd.
    std::unique_ptr<SoundModeHelper> m_pSoundModeHelper ZELM_PT_GUARDED_BY(EffectCommandMutex());
    CIODeviceMapper m_IODeviceMapper;
    std::shared_ptr<BlackListStreamType> m_pBlackListStreamType;

    // ---- Command threads: create, release and every command hold the
    // effects' command lock, and so do the tuning executors while they reach
    // an effect; nothing else reads or writes this state (the audio thread
    // never touches it). The constructors give it its first values before
    // the handle is handed out. ----
    struct CommandState {
        // The configuration the audio path is set up from: written by Config
        // and SetEffectType. The last one given to Config (accepted or
        // refused), or the default before any.
        bool bAlgHasBeenInitialized = false;
        effect_config_t config;
        uint32_t nEffectType = kEffectTypeProcessing;
        // Routing: the device whose output mode is active, the framework's
        // last one, the session flag and whether SET_DEVICE selects modes.
        uint32_t nDevice = 0;
        int32_t nAFDevice = -1;
        bool bHasActiveSession = false;
        bool bIsDeviceFromAF = true;
        // The modes CopyState took before the engine was initialised (-1:
        // none).
        int32_t nCopiedOutputMode = -1;
        int32_t nCopiedSoundMode = -1;
        float fSystemVolumeGain = 0.0f;
        std::shared_ptr<IPresetSet> pPresetSet;
        std::string sZpsFileName;
        std::string sUserZpsFileName;
        std::map<std::string, uint32_t> mapForceBypass;
        bool bHasAfTracks = false;
        // Transfers in pieces: preset bytes received so far, the user
        // presets being sent, and whether a user-preset download or a
        // link-law read is under way.
        PresetBytes zpsAssembly;
        bool bAssemblyOut = false;  // handed to a piece's work until its End
        std::vector<uint8_t> vUserPresetData;
        bool bUserPresetTransfer = false;
        bool bChunkTransfer = false;
    };
    CommandState m_cmd ZELM_GUARDED_BY(EffectCommandMutex());

    // ---- Each guarded by its own lock or atomics ----
    // The activity tracker and what it reports to: the callback walks the
    // listeners on the tracker's tick thread, under their own lock.
    class ProcessStatusCallback final : public IProcessStatusCallback {
      public:
        explicit ProcessStatusCallback(ZelmEffectInterface* pEffect) : m_pEffect(pEffect) {}
        void ProcessStarted() override;
        void ProcessStopped() override;

      private:
        ZelmEffectInterface* const m_pEffect;
    };
    ZelmMutex m_listenersMutex;
    std::vector<IEffectProcessStatusListener*> m_vProcessStatusListeners
        ZELM_GUARDED_BY(m_listenersMutex);
    // Part of the effect (no allocation of their own), made after the
    // listeners they report to.
    ProcessStatusCallback m_ProcessStatusCallback{this};
    CMasterSessionState m_MasterSessionState{&m_ProcessStatusCallback};
    // The regions peers handed over on the effect's Unix servers; its own
    // lock guards it (the servers' threads reach it without the manager's).
    ZelmAshmemRegions m_AshmemRegions;

    // ---- The audio thread's: formats, descriptors, scratch buffer, engine
    // entry, refused blocks and the recorder's hand-off, everything Process
    // touches. Prepared by Config and SetEffectType on a command thread, never
    // while Process runs (see EffectAudioPath.h) ----
    EffectAudioPath m_AudioPath;

    static constexpr uint32_t kDefaultSampleRate = 48000;
};

}  // namespace OrvexFX
