#include "Shared/NetworkManager/CCommandData.h"

#include <unistd.h>

#include <utility>

namespace OrvexFX {

CCommandData::~CCommandData() {
    CloseFDs();
}

CCommandData::CCommandData(CCommandData&& other) noexcept
    : m_strData(std::move(other.m_strData)),
      m_mapFDs(std::exchange(other.m_mapFDs, {})),
      m_bDropped(other.m_bDropped),
      m_tIdleSince(other.m_tIdleSince) {}

CCommandData& CCommandData::operator=(CCommandData&& other) noexcept {
    if (this != &other) {
        CloseFDs();
        m_strData = std::move(other.m_strData);
        m_mapFDs = std::exchange(other.m_mapFDs, {});
        m_bDropped = other.m_bDropped;
        m_tIdleSince = other.m_tIdleSince;
    }
    return *this;
}

void CCommandData::AddFDs(FDList fds, std::string bytes) {
    m_mapFDs[std::move(fds)] = std::move(bytes);
}

void CCommandData::CloseFDs() {
    for (auto& entry : m_mapFDs)
        for (int32_t fd : entry.first)
            if (fd >= 0)
                close(fd);
    m_mapFDs.clear();
}

}  // namespace OrvexFX
