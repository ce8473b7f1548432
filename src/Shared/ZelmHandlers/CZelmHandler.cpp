/*
 * Gives every handler its primary io handle and counts how many handlers in the process want
 * process calls. A handler joins the count when it is built and leaves it when destroyed.
 */
#include "Shared/ZelmHandlers/CZelmHandler.h"

#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

namespace {

// The io handle the configuration named, kept for every later handler.
// Handlers are built under the effects manager's mutex.
struct PrimaryIoFromConf {
    bool m_bRead = false;
    int32_t m_nIo = 0;
};

PrimaryIoFromConf& StoredPrimaryIo() {
    static PrimaryIoFromConf s_stored;
    return s_stored;
}

}  // namespace

CZelmHandler::CZelmHandler(const CIniFile& conf) {
    WantProcessCalls(true);
    PrimaryIoFromConf& stored = StoredPrimaryIo();
    int32_t io = 0;
    if (conf.LoadIntVal("PRIMARY_IOHANDLE", "IO", io)) {
        ZLOGD("CZelmAudioHandler Loaded IO from zelm_conf.ini %d", io);
        stored.m_bRead = true;
        stored.m_nIo = io;
    }
    // The flag decides, not the value, so a configured handle of 0 still wins over the platform
    // default.
    m_nPrimaryIoHandle =
        stored.m_bRead ? stored.m_nIo : GetDefaultPrimaryIoHandle(GetPlatformLevel());
}

CZelmHandler::~CZelmHandler() {
    WantProcessCalls(false);
}

void CZelmHandler::WantProcessCalls(bool want) noexcept {
    // The count moves only when this handler's own flag flips. Each handler thus adds at most one,
    // and the destructor cannot take the unsigned count below zero.
    if (want == m_bWantsProcessCalls)
        return;
    m_bWantsProcessCalls = want;
    if (want)
        s_nWantingProcessCalls.fetch_add(1, std::memory_order_relaxed);
    else
        s_nWantingProcessCalls.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace OrvexFX
