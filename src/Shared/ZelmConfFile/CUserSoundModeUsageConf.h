// Which output sound modes use the user sound mode, from the section
// "UseUserSoundMode" (comma-separated lists "OUTPUT_SM" and "INPUT_SM").
// Read once when its sound-mode helper is built.
#pragma once

#include <cstdint>
#include <map>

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
    void LoadRules(const CIniFile& ini, const char* key, std::map<int32_t, bool>& map);
    void LoadDefault();

    bool IsUserSoundModeUsed(int32_t outputSoundMode) const;

    const std::map<int32_t, bool>& GetInputMap() const { return m_mapInput; }
    const std::map<int32_t, bool>& GetOutputMap() const { return m_mapOutput; }

  private:
    std::map<int32_t, bool> m_mapInput;
    std::map<int32_t, bool> m_mapOutput;
};

}  // namespace OrvexFX
