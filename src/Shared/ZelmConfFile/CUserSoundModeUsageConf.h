// Which output sound modes use the user sound mode, from the section
// "UseUserSoundMode" (comma-separated lists "OUTPUT_SM" and "INPUT_SM").
// Read once when its sound-mode helper is built.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>

#include "Shared/ZelmConfFile/CIODeviceMapper.h"

namespace OrvexFX {

class CIniFile;

class CUserSoundModeUsageConf {
  public:
    static constexpr const char* kSection = "UseUserSoundMode";
    static constexpr const char* kKeyOutput = "OUTPUT_SM";
    static constexpr const char* kKeyInput = "INPUT_SM";

    explicit CUserSoundModeUsageConf(const CIniFile& ini);
    virtual ~CUserSoundModeUsageConf();

    void LoadUserSoundModeUsage(const CIniFile& ini);
    // Adds the numbers of the list under the key; a token without a number
    // is reported and ends the list.
    // Sound modes are 0 to kMaxSoundMode: one bit each, held inline.
    using SoundModes = std::bitset<kMaxSoundMode + 1>;
    void LoadRules(const CIniFile& ini, const char* key, SoundModes& modes);
    void LoadDefault();

    bool IsUserSoundModeUsed(int32_t outputSoundMode) const;

    // The modes listed, each with true (for tools and tests).
    std::map<int32_t, bool> GetInputMap() const { return AsMap(m_input); }
    std::map<int32_t, bool> GetOutputMap() const { return AsMap(m_output); }

  private:
    static std::map<int32_t, bool> AsMap(const SoundModes& modes);
    SoundModes m_input;
    SoundModes m_output;
};

}  // namespace OrvexFX
