#include "Shared/ZelmConfFile/SharedIOMapper.h"

namespace OrvexFX {

void SharedIOMapper::Set(int32_t key, int32_t value) {
    auto it = m_pMap->find(key);
    if (it != m_pMap->end() && it->second == value)
        return;  // a configuration that restates the built-in value shares it
    if (!m_pOwn) {
        m_pOwn = std::make_unique<IOMapper>(*m_pMap);
        m_pMap = m_pOwn.get();
    }
    (*m_pOwn)[key] = value;
}

}  // namespace OrvexFX
