/*
 * Formats the session fields as comma-separated text and logs the result.
 */
#include "Shared/IPC/CMsgSessionData.h"

#include <cstdio>

#include "Log/OrvexLog.h"

namespace OrvexFX {

std::string CMsgSessionData::ToString() const {
    char text[64];
    int n = snprintf(text, sizeof(text), "%d,%d,%s", m_nSessionId, m_nIoHandle,
                     m_bFlag ? "true" : "false");
    ZLOGD("CMsgSessionData str=%s", text);
    // snprintf returns the untruncated length, hence the cap at 63; an error gives an empty text.
    return std::string(text, n > 0 ? std::min<size_t>(static_cast<size_t>(n), 63) : 0);
}

}  // namespace OrvexFX
