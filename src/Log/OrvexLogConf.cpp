/*
 * Collects the numeric entries of two configuration sections into maps by name. The constructor
 * runs both updates; each goes through one helper that passes over a missing section, and neither
 * clears its map, so a later update adds to or overwrites what is there.
 */
#include "Log/OrvexLogConf.h"

#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

const char* const OrvexLogConf::s_cszSectionOrvexLogTag = "OrvexLogTag";
const char* const OrvexLogConf::s_cszSectionOrvexLogOutput = "OrvexLogOutput";
const int32_t OrvexLogConf::s_cnsValueEnabled = 1;

namespace {

// Calls store(name, number) for every key of the section whose value
// converts.
template <typename Store>
void ForEachNumber(const CIniFile& confFile, const char* section, Store store) {
    const CIniSection* s = confFile.GetSection(section);
    if (s == nullptr)
        return;
    for (const auto& key : s->GetKeys()) {
        int32_t number = 0;
        // A value that does not convert leaves an entry already held under that name as it was.
        if (StringToInt(key->GetValue(), number))
            store(key->GetName(), number);
    }
}

}  // namespace

OrvexLogConf::OrvexLogConf(const CIniFile& confFile) {
    UpdateLogLevel(confFile);
    UpdateLogOutput(confFile);
}

void OrvexLogConf::UpdateLogLevel(const CIniFile& confFile) {
    ForEachNumber(confFile, s_cszSectionOrvexLogTag,
                  [this](const std::string& name, int32_t number) { m_mapLevels[name] = number; });
}

void OrvexLogConf::UpdateLogOutput(const CIniFile& confFile) {
    ForEachNumber(confFile, s_cszSectionOrvexLogOutput,
                  [this](const std::string& name, int32_t number) {
                      // Just 1 turns an output on; 0, 2 or -1 are stored as off, not skipped.
                      m_mapOutputs[name] = number == s_cnsValueEnabled;
                  });
}

}  // namespace OrvexFX
