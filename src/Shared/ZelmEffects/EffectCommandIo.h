// What the command handlers of ZelmEffectInterface share, spread over the
// files of that class (one file per concern): the reply check, the piece
// and request types of transfers in pieces, and id lists read with a
// ByteCursor.
//
// Each of those files names itself as ZelmEffectInterface.cpp in the
// location line of its errors: the class is one unit to whoever reads the
// log, wherever a body lives. It defines ZLOG_SOURCE_FILE to that before
// any include.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

#define ZELM_EFFECT_LOG_FILE "Shared/ZelmEffects/ZelmEffectInterface.cpp"

// A handler's refusal in one statement: its error lines (the location, then
// the message the arguments format) and the answer -1.
#define ZELM_REFUSE(...)    \
    do {                    \
        ZLOGE(__VA_ARGS__); \
        return -1;          \
    } while (0)

namespace OrvexFX {
namespace EffectCommandIo {

inline bool HasReply(const uint32_t* replySize, const void* pReplyData, uint64_t bytes) {
    return replySize != nullptr && pReplyData != nullptr && *replySize >= bytes;
}

// Piece and request types of the transfers in pieces.
enum : uint32_t {
    kChunkFirst = 0,
    kChunkMiddle = 1,
    kChunkLast = 2,
    kChunkWhole = 3,
};
enum : uint32_t {
    kRequestStart = 0,
    kRequestContinue = 1,
};
constexpr uint32_t kPieceHeaderSize = 12;

// Fields in order; false (cursor unmoved past the first missing one) when
// the data ends first.
template <typename... T>
bool ReadFields(ByteCursor& in, T&... fields) {
    return (in.Read(fields) && ...);
}

// count uint32 values from the cursor; false (nothing read) when the data
// holds fewer.
inline bool ReadIds(ByteCursor& in, uint32_t count, std::vector<uint32_t>& ids) {
    if (in.Remaining() / 4 < count)
        return false;
    ids.resize(count);
    return in.ReadBytes(ids.data(), 4u * size_t{count});
}

}  // namespace EffectCommandIo
}  // namespace OrvexFX
