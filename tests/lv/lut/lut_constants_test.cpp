/*
 * Compares chosen rows of the table mga_values with known numbers, then checks that its values are
 * distinct and lie in 0..65535.
 */
#include "lv/lut/lut_constants.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(lut_constants, mga_values)
{
    using lv::lut_constants::mga_values;
    // Row 33 adds rows 1 and 32: 3072 + 96 = 3168. Row 32767 fits 31 * (3072 + 96 + 3) = 98301,
    // less 65536.
    const std::pair<std::size_t, int> cases[] = {{0, 0}, {1, 3072}, {32, 96}, {1024, 3}, {33, 3168}, {32767, 32765}};
    for (const auto& [row, value] : cases)
        EXPECT_EQ(mga_values[row], value) << "row " << row;
    const std::set<int> distinct(mga_values.begin(), mga_values.end());
    EXPECT_EQ(distinct.size(), mga_values.size());
    EXPECT_EQ(*distinct.begin(), 0);
    EXPECT_LE(*distinct.rbegin(), 65535);
}

} // namespace
