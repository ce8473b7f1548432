// The bypass mode of each Android stream type, from the section
// "BlackList_StreamType" (stream-type name = mode 0 to 3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Shared/ZelmConfFile/SharedIOMapper.h"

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
    const IOMapper& GetStreamTypeToBlackList() const { return m_mapStreamTypeToBlackList.Get(); }
    // The table, shared with the built-in one (every stream type at mode 0)
    // while the configuration sets no other mode.
    const SharedIOMapper& GetTable() const { return m_mapStreamTypeToBlackList; }

  private:
    static constexpr const char* kSectionName = "BlackList_StreamType";
    SharedIOMapper m_mapStreamTypeToBlackList;
};

}  // namespace OrvexFX
