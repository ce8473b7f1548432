/*
 * Renders a set of process ids as message text and converts it to and from a command payload in
 * native byte order.
 */
#include "Shared/IPC/CMsgActivePids.h"

#include <cstring>

namespace OrvexFX {

std::string CMsgActivePids::ToString() const {
    // Ids 30 and 7 give "2,7,30"; an empty set gives "0".
    std::string text = std::to_string(static_cast<unsigned long>(m_setPids.size()));
    for (int32_t pid : m_setPids)
        text += "," + std::to_string(pid);
    return text;
}

std::unique_ptr<CMsgActivePids> CMsgActivePids::Decode(const void* data, size_t size) {
    if (data == nullptr || size < 4)
        return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t count;
    // Copied bytewise because the payload may not be aligned for a 32-bit read.
    memcpy(&count, p, 4);
    // The count is checked against the bytes before anything is read.
    if ((size - 4) / 4 != count || (size - 4) % 4 != 0)
        return nullptr;
    std::set<int32_t> pids;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t pid;
        memcpy(&pid, p + 4 + 4 * static_cast<size_t>(i), 4);
        // Duplicates collapse here: ids 7, 7, 9 arrive with count 3, but the set holds two and
        // encodes again with count 2.
        pids.insert(pid);
    }
    return std::make_unique<CMsgActivePids>(std::move(pids));
}

std::string CMsgActivePids::Encode() const {
    std::string out(4 + 4 * m_setPids.size(), '\0');
    uint32_t count = static_cast<uint32_t>(m_setPids.size());
    memcpy(&out[0], &count, 4);
    size_t at = 4;
    for (int32_t pid : m_setPids) {
        memcpy(&out[at], &pid, 4);
        at += 4;
    }
    return out;
}

}  // namespace OrvexFX
