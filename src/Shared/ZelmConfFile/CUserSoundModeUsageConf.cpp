#include "Shared/ZelmConfFile/CUserSoundModeUsageConf.h"

#include <string>

#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZelmConfFile/CIODeviceMapper.h"

namespace OrvexFX {

CUserSoundModeUsageConf::CUserSoundModeUsageConf(const CIniFile& ini) {
    ZLOG_ENTER();
    LoadUserSoundModeUsage(ini);
    if (m_output.none())
        LoadDefault();
}

CUserSoundModeUsageConf::~CUserSoundModeUsageConf() {
    ZLOG_ENTER();
}

void CUserSoundModeUsageConf::LoadUserSoundModeUsage(const CIniFile& ini) {
    ZLOG_ENTER();
    LoadRules(ini, kKeyInput, m_input);
    LoadRules(ini, kKeyOutput, m_output);
}

void CUserSoundModeUsageConf::LoadRules(const CIniFile& ini, const char* key, SoundModes& modes) {
    ZLOGD("CUserSoundModeUsageConf::LoadRules %s ", key);
    const CIniSection* section = ini.GetSection(kSection);
    const std::string value = section != nullptr ? section->GetValue(key) : std::string();
    if (value.empty())
        return;
    ZLOGD("%s exist: %s", key, value.c_str());
    size_t pos = 0;
    while (pos <= value.size()) {
        size_t comma = value.find(',', pos);
        if (comma == std::string::npos)
            comma = value.size();
        const std::string token = value.substr(pos, comma - pos);
        pos = comma + 1;
        if (token.empty())
            continue;
        int32_t mode = 0;
        if (!ScanDecimalInt(token.c_str(), mode)) {
            ZLOGE("sscanf failed");
            return;
        }
        if (mode < 0 || mode > kMaxSoundMode) {
            ZLOGW(
                "CUserSoundModeUsageConf::LoadRules %s: %d is not a sound mode (0 to %d), ignored",
                key, mode, kMaxSoundMode);
            continue;
        }
        ZLOGD("CUserSoundModeUsageConf::LoadRules %s Mode %d", key, mode);
        modes.set(static_cast<size_t>(mode));
    }
}

void CUserSoundModeUsageConf::LoadDefault() {
    ZLOG_ENTER();
    m_output.set(2);
    m_input.set(0);
}

bool CUserSoundModeUsageConf::IsUserSoundModeUsed(int32_t outputSoundMode) const {
    return outputSoundMode >= 0 && outputSoundMode <= kMaxSoundMode &&
           m_output.test(static_cast<size_t>(outputSoundMode));
}

std::map<int32_t, bool> CUserSoundModeUsageConf::AsMap(const SoundModes& modes) {
    std::map<int32_t, bool> map;
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes.test(i))
            map[static_cast<int32_t>(i)] = true;
    }
    return map;
}

}  // namespace OrvexFX
