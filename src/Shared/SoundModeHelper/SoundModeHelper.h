// Decides which (output mode, sound mode) pair is active for an effect, holds
// the preset handle of that pair and pushes the handle's parameters to the
// engine, through the effects bound to it, whenever the pair changes or the
// handle reports a change. It is also the effect's gateway to the preset set
// for parameters, tags and chunks, and to the handle's link laws.
//
// Modes are signed here: -1 stands for the current mode in arguments, -2 for
// a mode never given, MODE_ALL (-3) for every supported mode where the preset
// set accepts it.
//
// Not locked: the effect's command path (serialised by the effects manager)
// and the preset set's notifications, which run on that same path, call it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Cross/PresetSet/IPresetHandle.h"
#include "Cross/PresetSet/IPresetSet.h"
#include "Cross/PresetSet/LinkLaws.h"
#include "Shared/SoundModeHelper/IEngineParameterSink.h"
#include "Shared/ZelmConfFile/CUserSoundModeUsageConf.h"

namespace OrvexFX {

class CIniFile;

class SoundModeHelper : public IPresetHandleListener, public IPresetSetListener {
  public:
    // A mode field that was never given.
    static constexpr int32_t kModeNotSet = -2;
    // In arguments: the mode currently in use.
    static constexpr int32_t kModeCurrent = -1;

    SoundModeHelper(const CIniFile* pConfFile, std::shared_ptr<IPresetSet> pPresetSet);
    ~SoundModeHelper() override;
    SoundModeHelper(const SoundModeHelper&) = delete;
    SoundModeHelper& operator=(const SoundModeHelper&) = delete;

    void OnPresetHandleChanged(uint32_t om, uint32_t sm) override;
    // A load replaced the set's content: UpdateSelfFromPreset, the one
    // application of the load for the effects this helper serves.
    void OnPresetSetLoaded() override { UpdateSelfFromPreset(); }
    virtual void SetSessionId(int32_t id) { m_nSessionId = id; }
    virtual void SetIoHandle(int32_t io) { m_nIoHandle = io; }
    virtual bool SetActive(int32_t nOutputMode, int32_t nSystemSoundMode, bool force);
    virtual bool GetActive(int32_t& om, int32_t& systemSm, int32_t& userSm);
    virtual bool SetUserSoundMode(int32_t mode);
    virtual bool SetCustomOutputMode(uint32_t systemOm, uint32_t customOm);
    virtual bool SetCustomOutputMode(const std::map<uint32_t, uint32_t>& map);
    virtual std::map<uint32_t, uint32_t> GetCustomOutputMode();
    virtual int SetUseUserSoundModeConf(bool flag);
    virtual bool SetZelmSenseEnabled(bool flag);
    virtual void UpdateSelfFromPreset();
    virtual bool IsZelmSenseEnabled() { return m_bZelmSenseEnabled; }
    virtual bool IsUserSoundModeUsed(int32_t systemSm);
    virtual bool ClearParameter(uint32_t id, int32_t om, int32_t sm);
    virtual bool ClearParametersArray(uint32_t count, const uint32_t* pIds, int32_t om, int32_t sm,
                                      uint32_t mask, bool add);
    virtual bool Preset_GetParametersArray(uint32_t count, const uint32_t* pIds, double* pValues,
                                           int32_t om, int32_t sm, uint32_t mask,
                                           bool useEnabledMasks, bool requireAll);
    virtual bool Preset_GetDefaultParametersArray(uint32_t count, const uint32_t* pIds,
                                                  double* pValues, int32_t om, int32_t sm,
                                                  uint32_t mask, bool useEnabledMasks,
                                                  bool requireAll);
    virtual bool Preset_SetParametersArrayEx(uint32_t count, const uint32_t* pIds,
                                             const double* pValues, int32_t om, int32_t sm,
                                             uint32_t mask, bool add);
    virtual bool Preset_GetParameter(uint32_t id, double& value, int32_t om, int32_t sm,
                                     uint32_t mask, bool useEnabledMasks);
    virtual bool SetTagEx(uint32_t nTagDisable, uint32_t nTagEnable, int32_t om, int32_t sm);
    virtual uint32_t GetTag(int32_t om, int32_t sm);
    virtual void SetProcessingNow(bool flag);
    virtual bool IsProcessingNow();
    // Replaces the set; the handle stays until the next UpdatePresetHandle.
    virtual void SetPresetSet(std::shared_ptr<IPresetSet> pPresetSet);
    virtual int32_t GetSystemOutputMode() { return m_nSystemOutputMode; }
    virtual int32_t GetSystemSoundMode() { return m_nSystemSoundMode; }
    virtual int32_t GetUserSoundMode() { return m_nUserSoundMode; }
    virtual bool SetSurround(bool flag);
    virtual bool IsSurround() { return m_bSurround; }
    virtual bool GetChunk(uint32_t index, std::vector<uint8_t>& bytes);
    virtual bool SetPresetAlg(int32_t om, int32_t sm);
    virtual bool SetParametersArrayAlg(uint32_t count, const uint32_t* pIds, const double* pValues);
    virtual bool SetParametersArrayAlg(const std::vector<uint32_t>& ids,
                                       const std::vector<double>& values);
    virtual int32_t GetActiveOutputMode() { return m_nActiveOutputMode; }
    virtual int32_t GetActiveSoundMode() { return m_nActiveSoundMode; }
    // What the usage configuration says for this system sound mode (-1: the
    // last one given).
    virtual bool IsUserSoundModeUsedByConf(int32_t systemSm);
    virtual bool IsActive(int32_t om, int32_t sm);
    virtual bool ApplyPreset(const std::shared_ptr<const IPreset>& preset);
    virtual void UpdatePresetHandle(int32_t om, int32_t sm);
    // The current handle for the active pair, else a fresh handle of the pair.
    virtual std::shared_ptr<IPresetHandle> GetPresetHandle(int32_t om, int32_t sm);
    virtual void CopyLinkLawSources(const std::shared_ptr<IPresetHandle>& oldHandle,
                                    const std::shared_ptr<IPresetHandle>& newHandle);

    // The effects that receive the pushed parameters.
    bool BindEffect(IEngineParameterSink* pEffect);
    bool UnbindEffect(IEngineParameterSink* pEffect);
    bool Preset_SetParameter(uint32_t id, double value, int32_t om, int32_t sm, uint32_t mask);
    bool Preset_SetParametersArray(uint32_t count, const uint32_t* pIds, const double* pValues,
                                   int32_t om, int32_t sm, uint32_t mask);

    // Link laws.
    bool SetLinkLawsMasterValueConverter(std::shared_ptr<IMasterValueConverter> converter);
    bool SetLinkLawMasterValue(double value);
    std::vector<CLinkLawEntry> GetLinkLawEntries();
    std::map<uint32_t, double> GetLinkLawSourceParameterArray();
    bool GetLinkLawForMasterAndTarget(std::vector<uint32_t>& ids, std::vector<double>& values);

    std::shared_ptr<IPresetSet> GetPresetSet() const { return m_pPresetSet; }
    bool IsOutputModeInitialized() const { return m_bIsOutputModeInitialized; }
    bool IsSoundModeInitialized() const { return m_bIsSoundModeInitialized; }

  private:
    bool IsLoaded() const;
    // The prerequisite checks with their messages ("not loaded" at error or
    // debug level, "not initialised" at debug level).
    bool Loaded(const char* szFunction, bool isError) const;
    bool ModesInitialized(const char* szFunction) const;
    // The current handle when it serves the active pair.
    bool HasActiveHandle() const;
    // Every parameter of the handle, or (`all` false) those changed since
    // the last push.
    bool PushHandleParameters(bool all);
    // Makes `handle` the current one (link-law sources copied over, this
    // helper its listener).
    void AdoptHandle(std::shared_ptr<IPresetHandle> handle);
    int32_t ResolveOutputMode(int32_t om) const {
        return om == kModeCurrent ? m_nActiveOutputMode : om;
    }
    int32_t ResolveSoundMode(int32_t sm) const {
        return sm == kModeCurrent ? m_nActiveSoundMode : sm;
    }

    std::shared_ptr<IPresetSet> m_pPresetSet;
    std::shared_ptr<IPresetHandle> m_pPresetHandle;
    // The handle of the pair active before the current one (no listener),
    // until a load or a new set.
    std::shared_ptr<IPresetHandle> m_pSpareHandle;
    std::shared_ptr<IMasterValueConverter> m_pMasterValueConverter;
    bool m_bUseUserSoundModeConf = true;
    bool m_bZelmSenseEnabled = true;
    bool m_bIsOutputModeInitialized = false;
    bool m_bIsSoundModeInitialized = false;
    int32_t m_nSystemSoundMode = kModeNotSet;
    int32_t m_nUserSoundMode = kModeNotSet;
    int32_t m_nSystemOutputMode = kModeNotSet;
    int32_t m_nActiveOutputMode = kModeNotSet;
    int32_t m_nActiveSoundMode = kModeNotSet;
    std::map<uint32_t, uint32_t> m_mapCustomOutputMode;
    bool m_bProcessingNow = false;
    bool m_bSurround = false;
    std::vector<IEngineParameterSink*> m_vBoundEffects;
    CUserSoundModeUsageConf m_UserSoundModeUsageConf;
    int32_t m_nSessionId = -1;
    int32_t m_nIoHandle = -1;
    std::vector<uint32_t> m_vPushIds;
    std::vector<double> m_vPushValues;
    bool m_bPushAllNext = true;
    std::vector<uint32_t> m_vSetIds;  // the arrays of a parameter write
    std::vector<double> m_vSetValues;
};

}  // namespace OrvexFX
