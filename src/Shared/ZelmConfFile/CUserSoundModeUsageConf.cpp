/*
 * Reads two comma-separated lists of sound modes into maps and tells whether an output sound mode
 * is marked in them. The constructor loads both lists and then, if need be, the defaults;
 * afterwards the query only reads the output map.
 */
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
    // Only the output list decides: a configuration with just INPUT_SM gets output mode 2 and also
    // input mode 0 added to its own list.
    if (m_mapOutput.empty())
        LoadDefault();
}

CUserSoundModeUsageConf::~CUserSoundModeUsageConf() {
    ZLOG_ENTER();
}

void CUserSoundModeUsageConf::LoadUserSoundModeUsage(const CIniFile& ini) {
    ZLOG_ENTER();
    LoadRules(ini, kKeyInput, m_mapInput);
    LoadRules(ini, kKeyOutput, m_mapOutput);
}

void CUserSoundModeUsageConf::LoadRules(const CIniFile& ini, const char* key,
                                        std::map<int32_t, bool>& map) {
    ZLOGD("CUserSoundModeUsageConf::LoadRules %s ", key);
    const std::string value = ini.GetValue(kSection, key);
    if (value.empty())
        return;
    ZLOGD("%s exist: %s", key, value.c_str());
    size_t pos = 0;
    // The last token sets pos to size + 1, which ends the loop. "2,,300,5" stores 2, skips the
    // empty token, refuses 300 and stores 5.
    while (pos <= value.size()) {
        size_t comma = value.find(',', pos);
        if (comma == std::string::npos)
            comma = value.size();
        const std::string token = value.substr(pos, comma - pos);
        pos = comma + 1;
        if (token.empty())
            continue;
        int32_t mode = 0;
        // Modes stored before the bad token stay in the map.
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
        map[mode] = true;
    }
}

void CUserSoundModeUsageConf::LoadDefault() {
    ZLOG_ENTER();
    m_mapOutput[2] = true;
    m_mapInput[0] = true;
}

// A mode that was not listed gives false.
bool CUserSoundModeUsageConf::IsUserSoundModeUsed(int32_t outputSoundMode) const {
    auto it = m_mapOutput.find(outputSoundMode);
    return it != m_mapOutput.end() && it->second;
}

}  // namespace OrvexFX
