/*
 * Puts the id in front of the bytes that a derived kind's SerializeBody appends, and checks that
 * id before handing the rest to its ParseBody.
 */
#include "Cross/MessageData/MessageData.h"

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

std::vector<uint8_t> MessageData::Serialize() const {
    std::vector<uint8_t> out;
    AppendLE(out, GetMessageId());
    SerializeBody(out);
    return out;
}

bool MessageData::Parse(const uint8_t* pData, size_t nSize) {
    // A null pointer gets length zero, so the id read fails.
    ByteCursor in(pData, pData == nullptr ? 0 : nSize);
    uint32_t id = 0;
    if (!in.Read(id)) {
        ZLOGE("size is wrong");
        return false;
    }
    if (id < kMinMessageId || id > kMaxMessageId) {
        ZLOGE("invalid id %d", id);
        return false;
    }
    return ParseBody(in.Here(), in.Remaining());
}

}  // namespace OrvexFX
