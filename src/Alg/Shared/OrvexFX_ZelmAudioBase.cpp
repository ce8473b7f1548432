/*
 * Keeps four flags, a global and an explicit one for both enable and force bypass, and folds them
 * into one effective state. The save methods pick the flag by name; sending the result to the
 * engine is left to the derived facade.
 */
#include "Alg/Shared/OrvexFX_ZelmAudioBase.h"

#include "Log/OrvexLog.h"

namespace OrvexFX {

OrvexFX_ZelmAudioBase::OrvexFX_ZelmAudioBase(const std::string& algName,
                                             const std::string& effectName)
    : m_strAlgName(algName), m_strEffectName(effectName), m_setAlgNames{algName} {}

// Ignores bypass: after a global force bypass this can still return true while EffectiveEnable is
// false. An unknown name also reads as false.
bool OrvexFX_ZelmAudioBase::IsEnabled(const std::string& algName) {
    if (algName.empty())
        return m_bIsGlobalEnabled;
    if (algName == m_strAlgName)
        return m_bIsExplicitlyEnabled;
    return false;
}

bool OrvexFX_ZelmAudioBase::EffectiveEnable() const {
    return !IsForceBypassed() && m_bIsGlobalEnabled && m_bIsExplicitlyEnabled;
}

bool OrvexFX_ZelmAudioBase::SaveFlag(const std::string& algName, bool value, bool& globalFlag,
                                     bool& explicitFlag) const {
    if (algName.empty()) {
        globalFlag = value;
        return true;
    }
    if (algName == m_strAlgName) {
        explicitFlag = value;
        return true;
    }
    // An unknown name changes neither flag, and the false result travels up through the save
    // methods.
    return false;
}

bool OrvexFX_ZelmAudioBase::SaveEnable(const std::string& algName, bool enable) {
    ZLOGD("OrvexFX_ZelmAudioBase::SaveEnable %s %d", algName.c_str(), enable ? 1 : 0);
    return SaveFlag(algName, enable, m_bIsGlobalEnabled, m_bIsExplicitlyEnabled);
}

bool OrvexFX_ZelmAudioBase::SaveForceBypassAlg(const std::string& algName, bool bypass) {
    ZLOGD("OrvexFX_ZelmAudioBase::SaveForceBypassAlg %s %d", algName.c_str(), bypass ? 1 : 0);
    return SaveFlag(algName, bypass, m_bIsGlobalForceBypassed, m_bIsExplicitlyForceBypassed);
}

}  // namespace OrvexFX
