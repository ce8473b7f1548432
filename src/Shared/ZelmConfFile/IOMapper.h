// A table of the configuration readers, int keys to int values, in key
// order. A built-in table is borrowed: its entries are a constant array,
// sorted at compile time (IOTable), so making it costs no allocation and no
// work at load; a table that is changed owns its entries, sorted pairs in
// one block. Holds the part of a map's interface the readers and their
// callers use; a lookup is a binary search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace OrvexFX {

struct IOEntry {
    int32_t first;
    int32_t second;
    bool operator==(const IOEntry& o) const { return first == o.first && second == o.second; }
};

// The sorted entries of a built-in table of at most N entries, made by a
// constant expression: for equal keys the last value stays, as assignments
// into a map would leave it.
template <size_t N>
struct IOTable {
    IOEntry entries[N] = {};
    size_t count = 0;

    constexpr void Assign(int32_t key, int32_t value) {
        size_t at = 0;
        while (at < count && entries[at].first < key)
            ++at;
        if (at < count && entries[at].first == key) {
            entries[at].second = value;
            return;
        }
        for (size_t i = count; i > at; --i)
            entries[i] = entries[i - 1];
        entries[at] = IOEntry{key, value};
        ++count;
    }
};

class IOMapper {
  public:
    using value_type = IOEntry;
    using const_iterator = const IOEntry*;
    using iterator = const_iterator;

    IOMapper() = default;
    // As a map would: the first of equal keys stays.
    IOMapper(std::initializer_list<IOEntry> entries);
    // Reads `table`, which outlives it, until a change makes a copy.
    template <size_t N>
    static IOMapper Borrowing(const IOTable<N>& table) {
        return IOMapper(table.entries, table.count);
    }
    IOMapper(const IOMapper& o);
    IOMapper& operator=(const IOMapper& o);

    const_iterator begin() const { return m_pEntries; }
    const_iterator end() const { return m_pEntries + m_nCount; }
    size_t size() const { return m_nCount; }
    bool empty() const { return m_nCount == 0; }

    const_iterator find(int32_t key) const;
    // Throws std::out_of_range for a key it does not hold.
    int32_t at(int32_t key) const;
    // The value of the key, inserted as 0 when absent.
    int32_t& operator[](int32_t key);

    bool operator==(const IOMapper& o) const;
    bool operator!=(const IOMapper& o) const { return !(*this == o); }

  private:
    IOMapper(const IOEntry* entries, size_t count)
        : m_pEntries(entries), m_nCount(count), m_bBorrowed(true) {}
    void Own();
    void Refresh() {
        m_pEntries = m_own.data();
        m_nCount = m_own.size();
    }

    std::vector<IOEntry> m_own;
    const IOEntry* m_pEntries = nullptr;
    size_t m_nCount = 0;
    bool m_bBorrowed = false;
};

}  // namespace OrvexFX
