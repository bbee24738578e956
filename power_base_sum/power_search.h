// The search's tables and slow path, shared by the portable search (power_base.cpp) and its
// x86-64 vector path (power_base_x86.cpp). Not for other callers: they use power_base.h.
#pragma once

#include <cstdint>
#include <initializer_list>

// The residues modulo 221,760 = 64 * 3465 that a perfect power can leave: bit x & 63 of
// word x % 3465. An unmarked residue proves x no perfect power (power_base.cpp).
constexpr std::uint32_t kOddModulus = 3465;
struct PowerResidues {
    std::uint64_t word[kOddModulus];
};
extern const PowerResidues kPowerResidues;

// Every perfect power below 2^31, with 0 and 1, and the answer for it, in open addressing:
// a value's search starts at its home slot and goes on to the next slot until it meets the
// value or an empty slot.
constexpr int kSlotBits = 17;
constexpr std::uint32_t kSlots = std::uint32_t{1} << kSlotBits;
constexpr std::uint32_t kEmptySlot = 0xFFFF'FFFF; // no value below 2^31
constexpr std::uint32_t kHashMultiplier = 0x9E37'79B1;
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

// The slot where the search for x starts: the top bits of a multiplicative hash.
// Domain: any x.
constexpr std::uint32_t home_slot(std::uint32_t x)
{
    return (x * kHashMultiplier) >> (32 - kSlotBits);
}

// The answer for an x that the residue table lets through: the base from the table of
// powers, or x, counted in nonpowers. Domain: x >= 0.
std::int32_t look_up_power(std::int32_t x);

#ifdef POWER_BASE_SUM_VECTOR
// sum_of_power_bases with AVX2, eight values at a time. Domain: count a multiple of 8, and
// search_has_avx2().
std::int64_t sum_of_eights_avx2(const std::int32_t* values, std::int32_t count);
bool search_has_avx2();
#endif
