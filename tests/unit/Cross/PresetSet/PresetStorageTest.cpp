/*
 * Checks how presets store their parameters, with a plain ordered map as the reference. One test
 * applies random writes and removals to both and compares them after each step; the other feeds
 * the buffer reader a record whose items are unsorted and repeated. Both rest on the same two
 * rules: ids come out in ascending order, and the last value given for an id wins.
 */
#include <gtest/gtest.h>

#include <random>

#include "Cross/PresetSet/Preset.h"
#include "Cross/PresetSet/ZpsBufferReader.h"
#include "PresetFixtures.h"

namespace OrvexFX {
namespace {

using namespace testing_presets;

// Every way of writing a preset's parameters, against a std::map doing the same.
TEST(PresetParameters, MatchAnOrderedMap) {
    // A fixed seed, so that a failing step number can be reached again by running the test once
    // more.
    std::mt19937 rng(7);
    auto pick = [&rng](uint32_t n) {
        return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng);
    };
    Preset preset(1, 2, 0, "p", "", 0, 0, nullptr);
    ParameterMap expected;
    for (int step = 0; step < 3000; ++step) {
        // Up to seven ids out of 40, so repeats and overwrites are frequent. Within one step all
        // values differ, which shows which of two equal ids was kept.
        std::vector<uint32_t> ids;
        std::vector<double> values;
        for (uint32_t n = pick(8); n > 0; --n) {
            ids.push_back(pick(40));
            values.push_back(step + 0.25 * n);
        }
        if (pick(2) == 0)
            std::sort(ids.begin(), ids.end());  // the sorted fast path, repeats and all
        switch (pick(5)) {
            case 0:
                if (!ids.empty()) {
                    preset.SetParameter(ids[0], values[0]);
                    expected[ids[0]] = values[0];
                }
                break;
            case 1:
                preset.SetParameters(ids, values);
                for (size_t i = 0; i < ids.size(); ++i)
                    expected[ids[i]] = values[i];  // in order: a repeated id keeps the last
                break;
            case 2: {
                ParameterMap m;
                for (size_t i = 0; i < ids.size(); ++i)
                    m[ids[i]] = values[i];
                preset.SetParameters(m);
                for (const auto& kv : m)
                    expected[kv.first] = kv.second;
                break;
            }
            case 3:
                // The ids may be absent or repeated; clearing such an id must leave the rest
                // untouched, as erase does on the map.
                preset.ClearParameters(ids);
                for (uint32_t id : ids)
                    expected.erase(id);
                break;
            default:
                if (!ids.empty()) {
                    preset.ClearParameter(ids[0]);
                    expected.erase(ids[0]);
                }
                break;
        }
        // Compared after each step and stopped at the first difference, because later steps could
        // overwrite the damage.
        ASSERT_EQ(expected, preset.GetParameters()) << "step " << step;
    }
    std::vector<uint32_t> ids;
    std::vector<double> values;
    preset.GetAllParameters(ids, values);
    ASSERT_EQ(expected.size(), ids.size());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(expected.size(), preset.GetParameterCount());
    EXPECT_EQ(expected, preset.Clone()->GetParameters());
}

TEST(ZpsBufferReader, ItemsOutOfOrderOrRepeatedKeepTheLastValue) {
    std::vector<char> record;
    // The record's size field is left at 0; the reader finds the end of the record from the item
    // count and lengths.
    AppendLE(record, uint16_t{0});
    AppendLE(record, uint8_t{1});
    AppendLE(record, uint8_t{2});
    AppendLE(record, uint32_t{0});
    AppendLE(record, uint16_t{4});  // items
    AppendLE(record, uint32_t{0});  // priority, reserved, flags
    AppendLE(record, uint16_t{0});  // empty name and remarks
    // Id 9 comes first and third, so the result must hold 3 for it, not 1, and be sorted as 3, 5,
    // 9.
    const std::pair<uint16_t, double> items[] = {{9, 1}, {3, 2}, {9, 3}, {5, 4}};
    for (const auto& item : items) {
        AppendLE(record, item.first);
        AppendLE(record, uint8_t{0});
        AppendLE(record, uint16_t{8});
        AppendLE(record, item.second);
    }
    std::vector<char> body;
    AppendLE(body, uint16_t{1});
    AppendRaw(body, record.data(), record.size());
    ZpsBufferReader reader(nullptr, nullptr, nullptr);
    ASSERT_TRUE(reader.ParseBuffer(ZpsBuilder().Section(4, body).Done(), false));
    EXPECT_EQ((ParameterMap{{3, 2}, {5, 4}, {9, 3}}),
              reader.GetSystemPresetMap().at({1, 2, 0})->GetParameters());
}

}  // namespace
}  // namespace OrvexFX
