#include "Shared/ZelmConfFile/IOMapper.h"

#include <algorithm>
#include <stdexcept>

namespace OrvexFX {

namespace {

bool KeyBelow(const IOMapper::value_type& entry, int32_t key) {
    return entry.first < key;
}

}  // namespace

IOMapper::IOMapper(std::initializer_list<value_type> entries) {
    m_entries.reserve(entries.size());
    for (const value_type& entry : entries) {
        auto it = LowerBound(entry.first);
        if (it == m_entries.end() || it->first != entry.first)
            m_entries.insert(it, entry);
    }
}

std::vector<IOMapper::value_type>::iterator IOMapper::LowerBound(int32_t key) {
    return std::lower_bound(m_entries.begin(), m_entries.end(), key, KeyBelow);
}

IOMapper::const_iterator IOMapper::find(int32_t key) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key, KeyBelow);
    return it != m_entries.end() && it->first == key ? it : m_entries.end();
}

int32_t IOMapper::at(int32_t key) const {
    auto it = find(key);
    if (it == end())
        throw std::out_of_range("IOMapper::at");
    return it->second;
}

int32_t& IOMapper::operator[](int32_t key) {
    auto it = LowerBound(key);
    if (it == m_entries.end() || it->first != key)
        it = m_entries.insert(it, value_type{key, 0});
    return it->second;
}

}  // namespace OrvexFX
