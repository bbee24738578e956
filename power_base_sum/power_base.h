// Perfect-power base search: the base of the largest exponent 29..2 for which a 32-bit value
// is a perfect power, in exact integer arithmetic and constant tables.
#pragma once

#include <cstdint>

constexpr int kMaxExponent = 29; // the largest exponent whose base is the answer

// Values given to smallest_power_base that matched no exponent, since the start of the run.
extern std::int32_t nonpowers;

// For x = b^p with 2 <= p <= 29 and b >= 0, the base b of the largest such p (0 and 1 give
// themselves, 2^30 gives 4); otherwise x, and nonpowers grows by one. Every negative x is a
// non-power. Domain: any 32-bit x.
std::int32_t smallest_power_base(std::int32_t x);

// The sum of smallest_power_base(values[i]) for i from 0 to count - 1, in that order, each
// counted in nonpowers as that call would. Domain: count >= 0.
std::int64_t sum_of_power_bases(const std::int32_t* values, std::int32_t count);
