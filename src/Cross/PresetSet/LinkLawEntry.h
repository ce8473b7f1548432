// One link-law entry: a curve from a master control (source index) to a target parameter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OrvexFX {

// MasterControlId of the entry that discards every entry added before it.
constexpr uint32_t kLinkLawResetMaster = 0xFFFFFFFD;
constexpr uint32_t kLinkLawSourceCount = 5;
// With five sources the indexes run from 0 to 4 and the parameters from 2800 to 2804, below the
// two ids that follow.
constexpr uint32_t kLinkLawSourceParamBase = 2800;  // 2800 + source index carries the value
constexpr uint32_t kLinkLawSimulationParam = 2820;
constexpr uint32_t kLinkLawActiveParam = 2821;

class CLinkLawEntry {
  public:
    CLinkLawEntry() = default;
    explicit CLinkLawEntry(uint32_t masterControlId) : m_nMasterControlId(masterControlId) {}

    static CLinkLawEntry ResetEntry() { return CLinkLawEntry(kLinkLawResetMaster); }
    bool IsReset() const { return m_nMasterControlId == kLinkLawResetMaster; }
    // Leaves out the curve, so LinkLaws::AddEntry can replace an entry's curve by adding one with
    // the same three ids.
    bool SameIdentity(const CLinkLawEntry& o) const {
        return m_nMasterControlId == o.m_nMasterControlId &&
               m_nSourceControlId == o.m_nSourceControlId && m_nTargetParamId == o.m_nTargetParamId;
    }
    bool operator==(const CLinkLawEntry& o) const {
        // The record length counts too: an entry built in code has length 0 and differs from its
        // decoded twin, which carries a computed one.
        return m_nRecordLength == o.m_nRecordLength && m_nVersion == o.m_nVersion &&
               SameIdentity(o) && m_strConversionMethod == o.m_strConversionMethod &&
               m_vMasterValues == o.m_vMasterValues && m_vTargetValues == o.m_vTargetValues &&
               m_nExtraA == o.m_nExtraA && m_nExtraB == o.m_nExtraB;
    }

    uint32_t m_nRecordLength = 0;
    // Version 0 marks a decoded record that had no extra fields.
    uint32_t m_nVersion = 1;
    uint32_t m_nSourceControlId = 0xFFFFFFFF;
    uint32_t m_nMasterControlId = 0;
    uint32_t m_nTargetParamId = 0xFFFFFFFF;
    std::string m_strConversionMethod = "Linear";
    // Matched by index with the target values; LinkLaws::Convert refuses unequal counts and
    // compares these with ten times the source value.
    std::vector<float> m_vMasterValues;
    std::vector<float> m_vTargetValues;
    uint32_t m_nExtraA = 0;
    uint32_t m_nExtraB = 0;
};

}  // namespace OrvexFX
