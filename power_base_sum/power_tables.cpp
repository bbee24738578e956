#include "power_tables.h"

#include <algorithm>
#include <iterator>

// The residues modulo 221,760 = 64 * 3465 (3465 = 9 * 5 * 7 * 11) that a perfect power can
// leave: bit x & 63 of word x % 3465 (the pair of remainders fixes x mod 221,760, as 64 and
// 3465 are coprime). A perfect power b^p (2 <= p <= 29) below 2^31 is a square when p is a
// power of two, and otherwise c^q for an odd prime q dividing p, with c = b^(p/q) >= 2: one
// of the 1,393 such values below 2^31. So the table marks every square residue (a square
// modulo each coprime factor, so modulo 64 and modulo 3465 alike) and the residue of each of
// those values, and an unmarked residue proves x no perfect power.
namespace {

constexpr PowerResidues power_residue_table()
{
    std::uint64_t squares_mod_64 = 0;
    for (std::uint64_t s = 0; s < 64; ++s)
        squares_mod_64 |= std::uint64_t{1} << (s * s % 64);
    PowerResidues table{};
    for (std::uint64_t s = 0; s < kOddModulus; ++s)
        table.word[s * s % kOddModulus] = squares_mod_64;
    for_each_odd_prime_power([&table](std::uint64_t power) {
        table.word[power % kOddModulus] |= std::uint64_t{1} << (power % 64);
    });
    return table;
}

// Not constexpr: reached while the table is built at compile time, it stops the compilation.
void no_place_for_a_value() {}

// The table of every perfect power below 2^31 and its answer. Exponents are taken from 29
// down and a value is entered only the first time it comes, so each value keeps the base of
// its largest exponent (2^30 enters as 4^15). 0 and 1 are entered as their own answers.
// A value goes to its home slot, or where that is taken to its second slot; where both are
// taken, it takes its home slot and the value that was there moves to its own other slot, and
// so on, until a slot is empty: a few moves at most, as the table is less than half full. The
// powers of the large exponents, the fewest, enter first and so mostly keep their home slots.
constexpr PowerTable power_table()
{
    PowerTable table{};
    std::fill(std::begin(table.key), std::end(table.key), kEmptySlot);
    auto enter = [&table](std::uint64_t power, std::uint64_t base) {
        auto value = static_cast<std::uint32_t>(power);
        auto answer = static_cast<std::uint16_t>(base);
        if (table.key[home_slot(value)] == value || table.key[second_slot(value)] == value)
            return; // entered with a larger exponent
        std::uint32_t slot = home_slot(value);
        if (table.key[slot] != kEmptySlot && table.key[second_slot(value)] == kEmptySlot)
            slot = second_slot(value);
        for (int moves = 0; table.key[slot] != kEmptySlot; ++moves) {
            if (moves == 100)
                no_place_for_a_value();
            const std::uint32_t key = table.key[slot];
            const std::uint16_t key_base = table.base[slot];
            table.key[slot] = value;
            table.base[slot] = answer;
            value = key;
            answer = key_base;
            slot = slot == home_slot(value) ? second_slot(value) : home_slot(value);
        }
        table.key[slot] = value;
        table.base[slot] = answer;
    };
    enter(0, 0);
    enter(1, 1);
    for (std::uint64_t p = kMaxExponent; p >= 2; --p)
        for_each_power(p, enter);
    return table;
}

} // namespace

constexpr PowerResidues kPowerResidues = power_residue_table();
constexpr PowerTable kPowerTable = power_table();
