// A copy of the last record sent with each of the engine command ids 0 to 3,
// replayed in ascending id order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "AlgFxApi.h"

namespace OrvexFX {

class IAlgFxCommandResendHandler {
  public:
    virtual ~IAlgFxCommandResendHandler() = default;
    virtual bool ResendSetCommand(EAlgCommand cmdId, const void* pCommand, uint32_t cmdSize) = 0;
};

class AlgFxCommandCache {
  public:
    // Gain arrays of a volume record longer than this are not kept: the
    // count comes from the caller and must not size an allocation unchecked.
    static constexpr uint32_t kMaxVolumeCount = 256;

    explicit AlgFxCommandCache(IAlgFxCommandResendHandler* pHandler) : m_pHandler(pHandler) {}

    static bool IsCacheable(uint32_t cmdId) { return cmdId <= 3; }
    void Store(EAlgCommand cmdId, const void* pCommand, uint32_t cmdSize);
    void RequestCacheCallback();
    size_t Size() const { return m_mapCommands.size(); }

  private:
    struct CachedCommand {
        std::vector<uint8_t> m_vRecord;
        // The gains a volume record points to; the copied record points here.
        std::vector<double> m_vVolumes;
    };

    IAlgFxCommandResendHandler* m_pHandler;
    std::map<uint32_t, std::shared_ptr<CachedCommand>> m_mapCommands;
};

}  // namespace OrvexFX
