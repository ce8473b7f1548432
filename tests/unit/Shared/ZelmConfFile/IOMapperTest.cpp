// The readers' int-to-int tables: a built-in one sorted by a constant
// expression (the last of equal keys stays), read in place until a write
// makes the reader's own copy; map semantics throughout.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "Shared/ZelmConfFile/IOMapper.h"

namespace OrvexFX {
namespace {

constexpr IOTable<5> kTable = [] {
    IOTable<5> table;
    for (const IOEntry& entry :
         {IOEntry{7, 1}, IOEntry{-3, 2}, IOEntry{7, 3}, IOEntry{0, 4}, IOEntry{INT32_MIN, 5}})
        table.Assign(entry.first, entry.second);
    return table;
}();
static_assert(kTable.count == 4, "equal keys are one entry");
static_assert(kTable.entries[0].first == INT32_MIN && kTable.entries[3].first == 7 &&
                  kTable.entries[3].second == 3,
              "sorted by key, the last value of a key stays");

std::vector<IOEntry> Entries(const IOMapper& map) {
    return std::vector<IOEntry>(map.begin(), map.end());
}

TEST(IOMapper, BorrowedTableReadsInPlaceUntilAWriteCopiesIt) {
    const IOMapper builtIn = IOMapper::Borrowing(kTable);
    EXPECT_EQ(builtIn.begin(), kTable.entries);
    EXPECT_EQ(builtIn.size(), 4u);
    EXPECT_EQ(builtIn.at(-3), 2);
    EXPECT_EQ(builtIn.find(1), builtIn.end());
    EXPECT_THROW(builtIn.at(1), std::out_of_range);

    IOMapper copy(builtIn);  // still borrowing
    EXPECT_EQ(copy.begin(), kTable.entries);
    copy[1] = 9;   // inserted in order
    copy[7] = 10;  // replaced
    EXPECT_NE(copy.begin(), kTable.entries);
    EXPECT_EQ(Entries(copy),
              (std::vector<IOEntry>{{INT32_MIN, 5}, {-3, 2}, {0, 4}, {1, 9}, {7, 10}}));
    EXPECT_EQ(kTable.entries[3].second, 3) << "the constant is never written";
    EXPECT_EQ(builtIn.at(7), 3);
    EXPECT_NE(copy, builtIn);

    IOMapper assigned;
    assigned = copy;  // an owned copy points at its own entries
    copy[0] = 11;
    EXPECT_EQ(assigned.at(0), 4);
    EXPECT_EQ(assigned, (IOMapper{{INT32_MIN, 5}, {-3, 2}, {0, 4}, {1, 9}, {7, 10}}));
}

TEST(IOMapper, InitializerListKeepsTheFirstOfEqualKeysInKeyOrder) {
    const IOMapper map{{3, 1}, {1, 2}, {3, 7}, {2, 3}};
    EXPECT_EQ(Entries(map), (std::vector<IOEntry>{{1, 2}, {2, 3}, {3, 1}}));
    EXPECT_TRUE(IOMapper().empty());
    IOMapper grown;
    EXPECT_EQ(grown[5], 0);  // inserted as 0
    EXPECT_EQ(grown.size(), 1u);
}

}  // namespace
}  // namespace OrvexFX
