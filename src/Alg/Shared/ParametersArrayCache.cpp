#include "Alg/Shared/ParametersArrayCache.h"

#include <vector>

#include "Log/OrvexLog.h"

namespace OrvexFX {

void ParametersArrayCache::Store(uint32_t count, const uint32_t* pIds, const double* pValues) {
    if (pIds == nullptr || pValues == nullptr)
        return;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < count; ++i) {
        auto it = m_mapValues.find(pIds[i]);
        if (it != m_mapValues.end())
            it->second = pValues[i];
        else if (m_mapValues.size() < kMaxParameters)
            m_mapValues.emplace(pIds[i], pValues[i]);
        else
            ++dropped;
    }
    if (dropped != 0)
        ZLOGW("ParametersArrayCache::Store cache full, %u parameters not cached", dropped);
}

void ParametersArrayCache::RequestCacheCallback() {
    if (m_pHandler == nullptr) {
        ZLOGD("ParametersArrayCache::RequestCacheCallback() invalid ResendHandler %p",
              static_cast<void*>(m_pHandler));
        return;
    }
    if (m_mapValues.empty()) {
        ZLOGD("ParametersArrayCache::RequestCacheCallback() cache empty");
        return;
    }
    std::vector<uint32_t> ids;
    std::vector<double> values;
    ids.reserve(m_mapValues.size());
    values.reserve(m_mapValues.size());
    for (const auto& entry : m_mapValues) {
        ids.push_back(entry.first);
        values.push_back(entry.second);
    }
    ZLOGD(
        "ParametersArrayCache::RequestCacheCallback() resending parametersarray size %u params "
        "%p values %p",
        static_cast<unsigned>(ids.size()), static_cast<void*>(ids.data()),
        static_cast<void*>(values.data()));
    m_pHandler->ResendSetParametersArray(static_cast<uint32_t>(ids.size()), ids.data(),
                                         values.data());
}

}  // namespace OrvexFX
