// The name-keyed enable and force-bypass flags of a facade. An empty name
// addresses the global flag, the algorithm's own name the explicit one.
#pragma once

#include <set>
#include <string>

#include "Alg/Shared/IOrvexFX_Generic.h"

namespace OrvexFX {

class OrvexFX_ZelmAudioBase : public IOrvexFX_Generic {
  public:
    OrvexFX_ZelmAudioBase(const std::string& algName, const std::string& effectName);

    bool IsEnabled(const std::string& algName) override;
    std::set<std::string> GetAlgNames() override { return m_setAlgNames; }

    // What command 0 carries: enabled by both flags and bypassed by neither.
    bool EffectiveEnable() const;
    bool IsForceBypassed() const {
        return m_bIsGlobalForceBypassed || m_bIsExplicitlyForceBypassed;
    }

  protected:
    bool SaveEnable(const std::string& algName, bool enable);
    bool SaveForceBypassAlg(const std::string& algName, bool bypass);

  private:
    bool SaveFlag(const std::string& algName, bool value, bool& globalFlag,
                  bool& explicitFlag) const;

  protected:
    std::string m_strAlgName;
    std::string m_strEffectName;
    std::set<std::string> m_setAlgNames;
    bool m_bIsExplicitlyEnabled = true;
    bool m_bIsGlobalEnabled = true;
    bool m_bIsExplicitlyForceBypassed = false;
    bool m_bIsGlobalForceBypassed = false;
};

}  // namespace OrvexFX
