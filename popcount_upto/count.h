// How many integers 0..N have exactly k one-bits, modulo 998,244,353: two walks over the bits
// of N, each given what it counts.
#pragma once

#include <cstdint>

// The longest digit string: 998,244,352 bits, one less than the modulus, so that every
// factorial that the walk from the digits needs has an inverse.
constexpr int kMaxHexDigits = 249'561'088;

// The longest token that is read, terminator included: a longer one is refused unread.
constexpr int kInputCapacity = kMaxHexDigits + 10;

// The count for N given as the nbits characters '0' and '1' of bits, most significant first:
// a walk from the most significant bit with binomials from the tables. Any k outside 0..nbits
// gives 0. Domain: 0 <= nbits <= 50,000; the factorial tables built.
std::int64_t count_popcount_upto(const char* bits, int nbits, std::int64_t k);

// The count for N given by its len digits (each read as nibble reads it), of which ones bits
// are one: a walk from the least significant bit that keeps the count as one fraction, with
// no table and no bit string. Any k outside 0..4 * len gives 0.
// Domain: 0 <= len <= kMaxHexDigits; ones the one-bits of the digits.
std::int64_t count_popcount_upto_digits(const char* digits, int len, std::int64_t ones,
                                        std::int64_t k);
