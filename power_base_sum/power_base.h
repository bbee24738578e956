// Perfect-power base search: the base of the largest exponent 29..2 for which a 32-bit value
// is a perfect power, in exact integer arithmetic and constant tables (power_tables.h).
#pragma once

#include "power_tables.h"

#include <cstdint>

// For x = b^p with 2 <= p <= 29 and b >= 0, the base b of the largest such p (0 and 1 give
// themselves, 2^30 gives 4); otherwise x, and *nonpowers grows by one. Every negative x is a
// non-power. Inline, so that a caller's count stays in a register. Domain: any 32-bit x.
inline std::int32_t smallest_power_base(std::int32_t x, std::int32_t* nonpowers)
{
    const std::int32_t base = power_base_of(x);
    if (base != kNoPower)
        return base;
    ++*nonpowers;
    return x;
}

// The sum of the search's results for some values, and how many of them were no power.
struct PowerSum {
    std::int64_t sum;
    std::int32_t nonpowers;
};

// The sum of smallest_power_base(values[i]) for i from 0 to count - 1, and the non-powers
// among them. Domain: count >= 0.
PowerSum sum_of_power_bases(const std::int32_t* values, std::int32_t count);

#ifdef POWER_BASE_SUM_VECTOR
// The same with AVX2, eight values at a time (power_base_avx2.cpp).
// Domain: count >= 0, on a processor with AVX2.
PowerSum sum_of_power_bases_avx2(const std::int32_t* values, std::int32_t count);
#endif
