#include "Shared/ZelmConfFile/IOMapper.h"

#include <algorithm>
#include <stdexcept>

namespace OrvexFX {

namespace {

bool KeyBelow(const IOEntry& entry, int32_t key) {
    return entry.first < key;
}

}  // namespace

IOMapper::IOMapper(std::initializer_list<IOEntry> entries) {
    m_own.reserve(entries.size());
    for (const IOEntry& entry : entries) {
        auto it = std::lower_bound(m_own.begin(), m_own.end(), entry.first, KeyBelow);
        if (it == m_own.end() || it->first != entry.first)
            m_own.insert(it, entry);
    }
    Refresh();
}

IOMapper::IOMapper(const IOMapper& o)
    : m_own(o.m_own), m_pEntries(o.m_pEntries), m_nCount(o.m_nCount), m_bBorrowed(o.m_bBorrowed) {
    if (!m_bBorrowed)
        Refresh();
}

IOMapper& IOMapper::operator=(const IOMapper& o) {
    if (this != &o) {
        m_own = o.m_own;
        m_bBorrowed = o.m_bBorrowed;
        m_pEntries = o.m_pEntries;
        m_nCount = o.m_nCount;
        if (!m_bBorrowed)
            Refresh();
    }
    return *this;
}

void IOMapper::Own() {
    if (!m_bBorrowed)
        return;
    m_own.assign(m_pEntries, m_pEntries + m_nCount);
    m_bBorrowed = false;
    Refresh();
}

IOMapper::const_iterator IOMapper::find(int32_t key) const {
    const IOEntry* it = std::lower_bound(begin(), end(), key, KeyBelow);
    return it != end() && it->first == key ? it : end();
}

int32_t IOMapper::at(int32_t key) const {
    const_iterator it = find(key);
    if (it == end())
        throw std::out_of_range("IOMapper::at");
    return it->second;
}

int32_t& IOMapper::operator[](int32_t key) {
    Own();
    auto it = std::lower_bound(m_own.begin(), m_own.end(), key, KeyBelow);
    if (it == m_own.end() || it->first != key) {
        it = m_own.insert(it, IOEntry{key, 0});
        Refresh();
    }
    return it->second;
}

bool IOMapper::operator==(const IOMapper& o) const {
    return std::equal(begin(), end(), o.begin(), o.end());
}

}  // namespace OrvexFX
