#include "Shared/ZelmConfFile/BlackListStreamType.h"

#include "Shared/ZelmConfFile/ZelmSenseConf.h"

namespace OrvexFX {

BlackListStreamType::BlackListStreamType(const CIniFile& ini)
    : m_mapStreamTypes(ZelmSenseConf(ini).GetTable()) {}

BlackListStreamType::~BlackListStreamType() = default;

bool BlackListStreamType::IsBlackListed(const std::vector<int32_t>& streamTypes) const {
    if (streamTypes.empty())
        return false;
    size_t count[ZelmSenseConf::kMaxBypassMode + 1] = {0, 0, 0, 0};
    for (int32_t streamType : streamTypes) {
        // Unknown stream types are not added to the table: the list comes
        // from outside and would otherwise grow it without bound.
        const IOMapper& table = m_mapStreamTypes.Get();
        auto it = table.find(streamType);
        int32_t mode = it == table.end() ? 0 : it->second;
        if (mode < 0 || mode > ZelmSenseConf::kMaxBypassMode)
            mode = 0;
        ++count[mode];
    }
    const size_t n = streamTypes.size();
    if (count[2] > 0)
        return true;
    if (count[0] == n)
        return false;
    if (count[3] > 0)
        return n > 1;
    return count[1] == n;
}

}  // namespace OrvexFX
