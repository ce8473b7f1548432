// A table of the configuration readers, int keys to int values: sorted pairs
// in one block, so a built-in table of some tens of entries is one
// allocation and a lookup a binary search. Holds the part of a map's
// interface the readers and their callers use; iteration is in key order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace OrvexFX {

class IOMapper {
  public:
    using value_type = std::pair<int32_t, int32_t>;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    IOMapper() = default;
    // As a map would: the first of equal keys stays.
    IOMapper(std::initializer_list<value_type> entries);

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void reserve(size_t n) { m_entries.reserve(n); }

    const_iterator find(int32_t key) const;
    // Throws std::out_of_range for a key it does not hold.
    int32_t at(int32_t key) const;
    // The value of the key, inserted as 0 when absent.
    int32_t& operator[](int32_t key);

    bool operator==(const IOMapper& o) const { return m_entries == o.m_entries; }
    bool operator!=(const IOMapper& o) const { return !(*this == o); }

  private:
    std::vector<value_type>::iterator LowerBound(int32_t key);

    std::vector<value_type> m_entries;
};

}  // namespace OrvexFX
