// The bottom of the search: two constant tables, built at compile time, and the lookup of a
// value in them. The portable search (power_base.h) and the AVX2 kernel (power_base_avx2.cpp)
// stand on these alone; other callers use power_base.h.
#pragma once

#include <cstdint>
#include <initializer_list>

constexpr int kMaxExponent = 29; // the largest exponent whose base is the answer

// The residues modulo 221,760 = 64 * 3465 that a perfect power can leave: bit x & 63 of
// word x % 3465. An unmarked residue proves x no perfect power (power_tables.cpp).
constexpr std::uint32_t kOddModulus = 3465;
struct PowerResidues {
    std::uint64_t word[kOddModulus];
};
extern const PowerResidues kPowerResidues;

// Every perfect power below 2^31, with 0 and 1, and the answer for it, in a cuckoo table:
// each value lies in one of two slots, its home slot or its second slot, each the top bits of
// a multiplicative hash. A search, for a power or for any other value, looks at those two
// slots and no others.
constexpr int kSlotBits = 17;
constexpr std::uint32_t kSlots = std::uint32_t{1} << kSlotBits;
constexpr std::uint32_t kEmptySlot = 0xFFFF'FFFF; // no value below 2^31
constexpr std::uint32_t kHashMultiplier = 0x9E37'79B1;
constexpr std::uint32_t kSecondMultiplier = 0x27D4'EB2F;
struct PowerTable {
    std::uint32_t key[kSlots];
    std::uint16_t base[kSlots + 1]; // one more, so that a 4-byte load at any slot stays inside
};
extern const PowerTable kPowerTable;

// Calls mark(c^q, c) for every c >= 2 with c^q below 2^31, in increasing order.
// Domain: 2 <= q <= 30.
template <typename Mark> constexpr void for_each_power(std::uint64_t q, Mark mark)
{
    for (std::uint64_t c = 2;; ++c) {
        std::uint64_t power = 1;
        for (std::uint64_t i = 0; i < q && power < (std::uint64_t{1} << 31); ++i)
            power *= c;
        if (power >= (std::uint64_t{1} << 31))
            return;
        mark(power, c);
    }
}

// Calls mark(c^q) for every c^q below 2^31 with c >= 2 and q an odd prime up to 29: with the
// squares, the values that the residue sieves must mark (a perfect power below 2^31 is a
// square, or c^q for an odd prime q dividing its exponent).
template <typename Mark> constexpr void for_each_odd_prime_power(Mark mark)
{
    for (const unsigned q : {3u, 5u, 7u, 11u, 13u, 17u, 19u, 23u, 29u})
        for_each_power(q, [&mark](std::uint64_t power, std::uint64_t) { mark(power); });
}

// The two slots where x may lie: its home slot, where most values are, and its second slot.
// Domain: any x.
constexpr std::uint32_t home_slot(std::uint32_t x)
{
    return (x * kHashMultiplier) >> (32 - kSlotBits);
}

constexpr std::uint32_t second_slot(std::uint32_t x)
{
    return (x * kSecondMultiplier) >> (32 - kSlotBits);
}

// False when x's residue modulo 221,760 proves it no perfect power. Domain: any x.
inline bool residue_may_be_power(std::uint32_t x)
{
    return ((kPowerResidues.word[x % kOddModulus] >> (x & 63)) & 1) != 0;
}

// What the lookups give for a value that is no perfect power (every base is at least 0).
constexpr std::int32_t kNoPower = -1;

// x's answer from the table of powers: the base of its largest exponent, or kNoPower where x
// is not in the table; two slots looked at, at most. Domain: any x.
inline std::int32_t look_up_power(std::uint32_t x)
{
    const std::uint32_t home = home_slot(x);
    if (kPowerTable.key[home] == x)
        return kPowerTable.base[home];
    const std::uint32_t second = second_slot(x);
    if (kPowerTable.key[second] == x)
        return kPowerTable.base[second];
    return kNoPower;
}

// For a perfect power x = b^p (2 <= p <= 29, b >= 0), the base of its largest such exponent;
// kNoPower for every other x. A negative x is none, and neither is one whose residue the first
// table leaves unmarked, as most are; only the rest is looked up. Both tests are made without
// a branch between them: the sign of random input is a coin that no branch predictor guesses.
// Domain: any x.
[[gnu::always_inline]] inline std::int32_t power_base_of(std::int32_t x)
{
    const auto value = static_cast<std::uint32_t>(x);
    if (!((x >= 0) & residue_may_be_power(value)))
        return kNoPower;
    return look_up_power(value);
}
