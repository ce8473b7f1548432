// A table of the configuration readers (int keys to int values): the
// process's built-in one, shared by every reader, until the configuration
// changes an entry, then a copy of the reader's own. So an effect holds no
// copy of a table it does not change.
#pragma once

#include <cstdint>
#include <memory>

#include "Shared/ZelmConfFile/IOMapper.h"

namespace OrvexFX {

// `defaults` outlives every read of a table made from it (built-in tables
// are constants, borrowed by objects made on first use that live until the
// library's statics go).
class SharedIOMapper {
  public:
    explicit SharedIOMapper(const IOMapper& defaults) : m_pMap(&defaults) {}
    SharedIOMapper(const SharedIOMapper& o)
        : m_pOwn(o.m_pOwn ? std::make_unique<IOMapper>(*o.m_pOwn) : nullptr),
          m_pMap(m_pOwn ? m_pOwn.get() : o.m_pMap) {}
    SharedIOMapper& operator=(const SharedIOMapper& o) {
        if (this != &o) {
            m_pOwn = o.m_pOwn ? std::make_unique<IOMapper>(*o.m_pOwn) : nullptr;
            m_pMap = m_pOwn ? m_pOwn.get() : o.m_pMap;
        }
        return *this;
    }
    const IOMapper& Get() const { return *m_pMap; }
    void Set(int32_t key, int32_t value);

  private:
    std::unique_ptr<IOMapper> m_pOwn;
    const IOMapper* m_pMap;
};

}  // namespace OrvexFX
