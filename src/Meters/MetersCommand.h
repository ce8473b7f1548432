// Decoding of a meter request list and its execution on an engine
// instance's meters.
//
// Reply layout (little-endian): a 32-bit entry count, then per distinct meter
// id in ascending order 8 bytes: success (1 or 0), three zero bytes, the
// 4-byte value.
#pragma once

#include <cstdint>
#include <map>

#include "Meters/CMeterInfo.h"

namespace OrvexFX {

class CDLAlgMeters;

using MetersInfoMap = std::map<uint32_t, CMeterInfo>;

constexpr uint32_t kMetersReplyEntrySize = 8;

// Bytes the reply needs for this many distinct meter ids.
inline uint64_t MetersReplySize(size_t entries) {
    return 4 + static_cast<uint64_t>(entries) * kMetersReplyEntrySize;
}

// Decodes records one after another until exactly nSize bytes are consumed;
// a later record for the same id replaces the earlier one.
bool DeserializeMetersInfo(const void* pPayload, uint32_t nSize, MetersInfoMap& meters);

// Runs every request and writes the reply. Refuses, writing nothing and
// touching no meter, when the reply cannot hold every entry. True when at
// least one operation succeeded.
bool UpdateMeters(CDLAlgMeters& algMeters, const MetersInfoMap& meters, void* pReply,
                  uint32_t nReplySize);

}  // namespace OrvexFX
