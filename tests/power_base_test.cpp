// The perfect-power search, called in-process, against the exact reference.
#include "power_base.h"
#include "power_base_sum.h"
#include "power_reference.h"
#include "power_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Runs the search once and reports its result and whether it counted x as a non-power.
Expected search(std::int32_t x)
{
    std::int32_t nonpowers = 0;
    const std::int32_t result = smallest_power_base(x, &nonpowers);
    EXPECT_TRUE(nonpowers == 0 || nonpowers == 1) << x;
    return {result, nonpowers == 1};
}

// The batch forms of the paths that this build and this processor have, each once.
struct BatchForm {
    const char* name;
    PowerSum (*sum)(const std::int32_t* values, std::int32_t count);
};

std::vector<BatchForm> batch_forms()
{
    std::vector<BatchForm> forms;
    for (const ReaderPath& path : reader_paths()) {
        const bool known = std::any_of(forms.begin(), forms.end(), [&path](const BatchForm& f) {
            return f.sum == path.functions.sum;
        });
        if (!known && platform::has_all(platform::processor_features(), path.needs))
            forms.push_back({path.name, path.functions.sum});
    }
    return forms;
}

TEST(SmallestPowerBase, Cases)
{
    struct Case {
        std::int32_t x, result;
        bool counted;
    };
    const Case cases[] = {
        {0, 0, false},
        {1, 1, false},
        {2, 2, true},
        {4, 2, false},
        {9, 3, false},
        {10, 10, true},
        {64, 2, false}, // 2^6 = 4^3 = 8^2: the largest exponent wins
        {125, 5, false},
        {1000, 10, false},
        {4096, 2, false},
        {65'536, 2, false},
        {536'870'912, 2, false},       // 2^29
        {1'073'741'824, 4, false},     // 2^30 = 4^15: no exponent above 29 is tried
        {1'162'261'467, 3, false},     // 3^19
        {1'977'326'743, 7, false},     // 7^11
        {2'146'689'000, 1290, false},  // the largest cube in range
        {2'147'395'600, 46340, false}, // the largest square in range
        {2'147'483'647, 2'147'483'647, true},
        {-1, -1, true},
        {-8, -8, true}, // (-2)^3, yet no negative value is a power here
        {INT32_MIN, INT32_MIN, true},
    };
    for (const auto& c : cases) {
        const Expected got = search(c.x);
        EXPECT_EQ(got.result, c.result) << c.x;
        EXPECT_EQ(got.counted, c.counted) << c.x;
    }
}

TEST(SmallestPowerBase, CountsEveryCallOfANonPower)
{
    std::int32_t nonpowers = 5; // the caller's count, which the search only adds to
    EXPECT_EQ(smallest_power_base(10, &nonpowers), 10);
    EXPECT_EQ(smallest_power_base(10, &nonpowers), 10);
    EXPECT_EQ(smallest_power_base(27, &nonpowers), 3);
    EXPECT_EQ(smallest_power_base(27, &nonpowers), 3);
    EXPECT_EQ(nonpowers, 7);
}

// Every perfect power below 2^31 and its two neighbours, against integer arithmetic.
TEST(SmallestPowerBase, EveryPerfectPowerAndItsNeighbours)
{
    const auto powers = perfect_powers();
    ASSERT_EQ(powers.size(), 47'687u);
    // The largest power, 46,340^2, lies below INT32_MAX: every neighbour is a 32-bit value.
    ASSERT_LT(powers.back().first, INT32_MAX);
    for (const auto& [value, base] : powers) {
        for (const std::int32_t x : {value - 1, value, value + 1}) {
            const Expected want = reference_power_base(x, powers);
            const Expected got = search(x);
            ASSERT_EQ(got.result, want.result) << x;
            ASSERT_EQ(got.counted, want.counted) << x;
        }
    }
}

// The sum and the count that the calls one by one give for values[0..n).
PowerSum one_by_one(const std::int32_t* values, std::int32_t n)
{
    PowerSum want{0, 0};
    for (std::int32_t i = 0; i < n; ++i) {
        const Expected one = search(values[i]);
        want.sum += one.result;
        want.nonpowers += one.counted ? 1 : 0;
    }
    return want;
}

// Each batch form gives the sum and the count of the calls one by one, at every batch length
// (the vector one takes eight values at a time, the rest one by one): every perfect power,
// its neighbours, and negative values, in one stream cut into batches of 1 to 67 values.
TEST(SumOfPowerBases, EqualsTheSearchValueByValue)
{
    std::vector<std::int32_t> values;
    for (const auto& [value, base] : perfect_powers()) {
        values.push_back(value);
        values.push_back(value - 1);
        if (value < INT32_MAX)
            values.push_back(value + 1);
        values.push_back(-value);
    }
    values.insert(values.end(), {0, 1, 2, INT32_MAX, INT32_MIN, -1});
    for (const BatchForm& form : batch_forms()) {
        std::size_t at = 0;
        for (std::size_t length = 1; at < values.size(); length = length % 67 + 1) {
            const auto n = static_cast<std::int32_t>(std::min(length, values.size() - at));
            const PowerSum want = one_by_one(values.data() + at, n);
            const PowerSum got = form.sum(values.data() + at, n);
            ASSERT_EQ(got.sum, want.sum)
                << form.name << ": batch of " << n << " from " << values[at];
            ASSERT_EQ(got.nonpowers, want.nonpowers) << form.name << ": batch from " << values[at];
            at += static_cast<std::size_t>(n);
        }
    }
}

// A value below 16 in every lane of a group of eight, beside none to three values that the
// sieve lets through (a power and a non-power), negative values and values that it rules out:
// each batch form gives what the calls one by one give, whichever way the group is answered.
TEST(SumOfPowerBases, SmallValuesBesideOthersInEveryLane)
{
    std::int32_t passer = 17; // the smallest non-power above 16 that the sieve lets through
    while (!residue_may_be_power(static_cast<std::uint32_t>(passer)) ||
           search(passer).result != passer || !search(passer).counted)
        ++passer;
    const std::int32_t let_through[] = {1 << 20, passer, 6'436'343}; // 2^20, a non-power, 23^5
    for (const BatchForm& form : batch_forms()) {
        for (std::int32_t small = 0; small < 16; ++small) {
            for (int lane = 0; lane < 8; ++lane) {
                for (int others = 0; others <= 3; ++others) {
                    std::int32_t group[8] = {-9, 1'000'003, -2, 2'000'000'011, 10, -16, 3, 5};
                    for (int i = 0; i < others; ++i)
                        group[(lane + 1 + 2 * i) % 8] = let_through[i];
                    group[lane] = small;
                    const PowerSum want = one_by_one(group, 8);
                    const PowerSum got = form.sum(group, 8);
                    EXPECT_EQ(got.sum, want.sum) << form.name << ": " << small << " in lane "
                                                 << lane << ", " << others << " let through";
                    EXPECT_EQ(got.nonpowers, want.nonpowers)
                        << form.name << ": " << small << " in lane " << lane;
                }
            }
        }
    }
}

// No negative value is found in the table of powers, not even -1, whose bits are those of an
// empty slot, also beside a power that sends its batch of eight to the table.
TEST(SumOfPowerBases, MinusOneIsNoPower)
{
    std::vector<std::int32_t> values;
    for (int i = 0; i < 8; ++i)
        values.insert(values.end(), {-1, 4});
    for (const BatchForm& form : batch_forms()) {
        const PowerSum got = form.sum(values.data(), 16);
        EXPECT_EQ(got.sum, 8 * (-1 + 2)) << form.name;
        EXPECT_EQ(got.nonpowers, 8) << form.name;
    }
}

// The table holds every perfect power below 2^31, with 0 and 1, each once and each in its home
// slot or its second slot, the two that a search looks at: so no search looks further.
TEST(PowerTable, EveryValueLiesInOneOfItsTwoSlots)
{
    int held = 0;
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
        const std::uint32_t key = kPowerTable.key[slot];
        if (key == kEmptySlot)
            continue;
        ++held;
        EXPECT_TRUE(slot == home_slot(key) || slot == second_slot(key)) << key << " at " << slot;
        std::int32_t nonpowers = 0;
        EXPECT_EQ(smallest_power_base(static_cast<std::int32_t>(key), &nonpowers),
                  kPowerTable.base[slot])
            << key;
        EXPECT_EQ(nonpowers, 0) << key;
    }
    EXPECT_EQ(held, 47'687 + 2);
}

} // namespace
