// The bypass mode of each Android stream type, from the section
// "BlackList_StreamType" (stream-type name = mode 0 to 3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace OrvexFX {

class CIniFile;

// Stream-type names as the configuration writes them (exact letter case).
struct StreamTypeName {
    const char* name;
    int32_t streamType;
};
extern const StreamTypeName kStreamTypeNames[];
extern const size_t kStreamTypeNameCount;
// The name of a stream type, or null.
const char* StreamTypeToName(int32_t streamType);

class ZelmSenseConf {
  public:
    static constexpr int32_t kMaxBypassMode = 3;

    explicit ZelmSenseConf(const CIniFile& ini);
    virtual ~ZelmSenseConf();

    void Load(const CIniFile& ini);
    std::map<int32_t, int32_t>& GetStreamTypeToBlackList() { return m_mapStreamTypeToBlackList; }

  private:
    std::string m_strSectionName;
    std::map<int32_t, int32_t> m_mapStreamTypeToBlackList;
};

}  // namespace OrvexFX
