/*
 * Keeps the latest command of each cacheable id as a deep copy and sends the copies again through
 * the resend handler on request. Store replaces the entry for its id; RequestCacheCallback walks
 * the map and leaves it unchanged, so a replay can be repeated.
 */
#include "Alg/Shared/AlgFxCommandCache.h"

#include <cstring>

#include "Log/OrvexLog.h"

namespace OrvexFX {

void AlgFxCommandCache::Store(EAlgCommand cmdId, const void* pCommand, uint32_t cmdSize) {
    if (!IsCacheable(cmdId))
        return;
    if (pCommand == nullptr && cmdSize != 0)
        return;
    auto copy = std::make_shared<CachedCommand>();
    if (cmdSize != 0) {
        const auto* bytes = static_cast<const uint8_t*>(pCommand);
        copy->m_vRecord.assign(bytes, bytes + cmdSize);
    }
    // The record holds a pointer to the caller's gains, which may be gone by the time of a replay.
    // The gains are copied too, and the stored record is pointed at that copy.
    if (cmdId == eAlgCmd_SystemVolumeChanged && cmdSize >= sizeof(AlgSystemVolumeChangedCmd)) {
        AlgSystemVolumeChangedCmd cmd;
        memcpy(&cmd, pCommand, sizeof(cmd));
        if (cmd.m_nCount > kMaxVolumeCount) {
            // Replaying the older volume would undo this one.
            m_mapCommands.erase(cmdId);
            return;
        }
        if (cmd.m_pVolumeDB != nullptr && cmd.m_nCount != 0)
            copy->m_vVolumes.assign(cmd.m_pVolumeDB, cmd.m_pVolumeDB + cmd.m_nCount);
        cmd.m_pVolumeDB = copy->m_vVolumes.empty() ? nullptr : copy->m_vVolumes.data();
        // Overwrites just the leading structure; extra bytes of a longer record stay as copied.
        memcpy(copy->m_vRecord.data(), &cmd, sizeof(cmd));
    }
    m_mapCommands[cmdId] = std::move(copy);
}

void AlgFxCommandCache::RequestCacheCallback() {
    if (m_pHandler == nullptr) {
        ZLOGD("AlgFxCommandCache::RequestCacheCallback() invalid ResendHandler %p",
              static_cast<void*>(m_pHandler));
        return;
    }
    if (m_mapCommands.empty()) {
        ZLOGD("AlgFxCommandCache::RequestCacheCallback() cache empty");
        return;
    }
    for (const auto& entry : m_mapCommands) {
        const std::vector<uint8_t>& record = entry.second->m_vRecord;
        const void* buffer = record.empty() ? nullptr : record.data();
        ZLOGD("AlgFxCommandCache::RequestCacheCallback() resending command id %u buffer %p size %u",
              entry.first, buffer, static_cast<unsigned>(record.size()));
        // The result is not checked, so a refused command does not stop the ones after it.
        m_pHandler->ResendSetCommand(static_cast<EAlgCommand>(entry.first), buffer,
                                     static_cast<uint32_t>(record.size()));
    }
}

}  // namespace OrvexFX
