// The stream-type black list an effect holds: decides from the stream types
// of the active tracks whether the effect bypasses its processing.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Shared/ZelmConfFile/SharedIOMapper.h"

namespace OrvexFX {

class CIniFile;

class BlackListStreamType {
  public:
    explicit BlackListStreamType(const CIniFile& ini);
    virtual ~BlackListStreamType();

    // streamTypes: one entry per active track, repeats allowed. Mode 2 on any
    // track bypasses; mode 3 bypasses when more than one track is active;
    // mode 1 bypasses only when every track has mode 1. Stream types the
    // table does not know count as mode 0.
    bool IsBlackListed(const std::vector<int32_t>& streamTypes) const;

    const IOMapper& GetStreamTypeToBlackList() const { return m_mapStreamTypes.Get(); }

  private:
    SharedIOMapper m_mapStreamTypes;
};

}  // namespace OrvexFX
