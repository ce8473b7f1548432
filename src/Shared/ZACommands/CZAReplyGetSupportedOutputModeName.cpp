/*
 * Turns a map of output mode numbers to names into a flat run of entries and back. The constructor
 * and the parser both cut long names, so stored names keep to the limit. Parsing fills a local map
 * and replaces the stored one only after the whole buffer has been read.
 */
#include "Shared/ZACommands/CZAReplyGetSupportedOutputModeName.h"

#include <algorithm>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

CZAReplyGetSupportedOutputModeName::CZAReplyGetSupportedOutputModeName(
    std::map<uint32_t, std::string> names)
    : m_mapNames(std::move(names)) {
    for (auto& entry : m_mapNames) {
        if (entry.second.size() > kMaxNameLength) {
            ZLOGW("OutputModeNameLength exceeds the max limit; make it as the max: %d",
                  kMaxNameLength);
            entry.second.resize(kMaxNameLength);
        }
    }
}

std::vector<uint8_t> CZAReplyGetSupportedOutputModeName::ToBuffer() const {
    std::vector<uint8_t> out;
    for (const auto& entry : m_mapNames) {
        const size_t n = std::min<size_t>(entry.second.size(), kMaxNameLength);
        AppendLE(out, entry.first);
        AppendLE(out, static_cast<uint32_t>(n));
        AppendRaw(out, entry.second.data(), n);
    }
    return out;
}

bool CZAReplyGetSupportedOutputModeName::FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) {
    // Needs the 8-byte entry header and at least one more byte, 9 in all.
    if (pBuffer == nullptr || nBufferLen < kMinSize) {
        ZLOGE("Received invalid size %d while min is %d", nBufferLen, kMinSize);
        return false;
    }
    ByteCursor in(pBuffer, nBufferLen);
    std::map<uint32_t, std::string> names;
    bool complete = true;
    while (in.Remaining() > 0) {
        const size_t entryStart = in.Pos();
        uint32_t om = 0;
        uint32_t length = 0;
        std::string name;
        if (!in.Read(om) || !in.Read(length) || !in.ReadString(length, name)) {
            // Back to the start of the broken entry, so the log gives the bytes of whole entries:
            // a 12-byte entry followed by a lone 8-byte header claiming 5 name bytes logs 12 of
            // 20.
            in.Seek(entryStart);
            complete = false;
            break;
        }
        if (name.size() > kMaxNameLength)
            name.resize(kMaxNameLength);
        // A repeated mode keeps its last name.
        names[om] = std::move(name);
    }
    if (!complete) {
        ZLOGE("Received invalid size %d while the read size is %d", nBufferLen,
              static_cast<int>(in.Pos()));
        return false;
    }
    m_mapNames = std::move(names);
    return true;
}

}  // namespace OrvexFX
