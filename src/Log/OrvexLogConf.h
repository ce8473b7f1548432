// The two log sections of the configuration as the effect applies them:
// tag name to level ("OrvexLogTag") and output name to enabled
// ("OrvexLogOutput"). Values read as the configuration's integers (decimal,
// or hexadecimal after "0x"); names and ranges are checked only when the
// entries are applied. Exported from the library.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#define ZELM_EXPORT __attribute__((visibility("default")))

namespace OrvexFX {

class CIniFile;

class ZELM_EXPORT OrvexLogConf {
  public:
    static const char* const s_cszSectionOrvexLogTag;     // "OrvexLogTag"
    static const char* const s_cszSectionOrvexLogOutput;  // "OrvexLogOutput"
    static const int32_t s_cnsValueEnabled;               // 1

    // Runs UpdateLogLevel, then UpdateLogOutput.
    explicit OrvexLogConf(const CIniFile& confFile);

    // Every key of the section, in key order, whose value converts; an
    // entry replaces an earlier one of the same name.
    void UpdateLogLevel(const CIniFile& confFile);
    void UpdateLogOutput(const CIniFile& confFile);

    const std::map<std::string, int32_t>& GetLogLevels() const { return m_mapLevels; }
    const std::map<std::string, bool>& GetLogOutputs() const { return m_mapOutputs; }

  private:
    std::map<std::string, int32_t> m_mapLevels;
    std::map<std::string, bool> m_mapOutputs;
};

}  // namespace OrvexFX
