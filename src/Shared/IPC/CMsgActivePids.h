// Message 2: the active process ids, an ordered set; the text is the count,
// then ",id" for each id in ascending order.
#pragma once

#include <memory>
#include <set>

#include "Shared/IPC/CMsgBase.h"

namespace OrvexFX {

class CMsgActivePids : public CMsgBase {
  public:
    explicit CMsgActivePids(std::set<int32_t> pids = {})
        : CMsgBase(kActivePids), m_setPids(std::move(pids)) {}
    std::string ToString() const override;
    const std::set<int32_t>& GetPids() const { return m_setPids; }

    // From the command payload {u32 count; u32 ids[count]}: null unless the
    // size is exactly 4 + 4 * count.
    static std::unique_ptr<CMsgActivePids> Decode(const void* data, size_t size);
    // The command payload for the ids (ascending, without duplicates).
    std::string Encode() const;

  private:
    std::set<int32_t> m_setPids;
};

}  // namespace OrvexFX
