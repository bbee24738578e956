// popcount_upto: how many integers 0..N have exactly k one-bits, modulo 998,244,353,
// for N given in hexadecimal.
#pragma once

#include <cstdint>
#include <cstdio>

// The longest digit string: 998,244,352 bits, one less than the modulus, so that every
// factorial that the count needs has an inverse. Memory for the digits is the only other limit.
constexpr int kMaxHexDigits = 249'561'088;
constexpr int kInputCapacity = kMaxHexDigits + 10; // the longest token, terminator included
// Digit strings up to this length are counted with the tables built at start-up and their bits
// in the static buffer (4 * 12,500 = 50,000 bits); longer ones by count_popcount_upto_digits.
constexpr int kStaticHexDigits = 12'500;

// The bit string of the last hex_to_bits: '0' and '1' characters, most significant first.
extern char bits[4 * kStaticHexDigits + 1];

// Writes the four bits of each of the len characters of digits into bits, then a terminator.
// 0-9, A-F and a-f give their values; any other character gives the low four bits of a fixed
// rule (code - 48 up to '9', code - 55 above it, codes of 128 and more counting as negative).
// Domain: 0 <= len <= kStaticHexDigits.
void hex_to_bits(const char* digits, int len);

// Number of x in 0..N with exactly k one-bits, mod kModulus, where N is the first nbits
// characters of bits read in base 2: a walk from the most significant bit with binomials from
// the tables. Any k outside 0..nbits gives 0.
// Domain: 0 <= nbits <= 4 * kStaticHexDigits; the factorial tables built.
std::int64_t count_popcount_upto(int nbits, std::int64_t k);

// The same count for N given by its len digits (each read as hex_to_bits reads it): a walk
// from the least significant bit that keeps the count as one fraction, with no table and no
// bit string. Any k outside 0..4 * len gives 0. Domain: 0 <= len <= kMaxHexDigits.
std::int64_t count_popcount_upto_digits(const char* digits, int len, std::int64_t k);

// One whole run: reads the number and k from in, writes the diagnostic line to err and the
// count to out, and returns the exit status: 0, or 1 after a one-line refusal on err.
int run_popcount_upto(std::FILE* in, std::FILE* out, std::FILE* err);
