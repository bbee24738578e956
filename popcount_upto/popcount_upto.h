// popcount_upto: how many integers 0..N have exactly k one-bits, modulo 998,244,353,
// for N given in hexadecimal.
#pragma once

#include <cstdint>
#include <cstdio>

// The longest digit string: 998,244,352 bits, one less than the modulus, so that every
// factorial that the count needs has an inverse. Memory is the only other limit.
constexpr int kMaxHexDigits = 249'561'088;
constexpr int kInputCapacity = kMaxHexDigits + 10; // the longest token, terminator included
// Digit strings up to this length use static storage: their bits fit the bit buffer and the
// tables built at start-up (4 * 12,500 = 50,000 bits).
constexpr int kStaticHexDigits = 12'500;

// The bit string of the last hex_to_bits: '0' and '1' characters, most significant first.
// A static buffer for up to kStaticHexDigits digits, or one that make_room_for_bits allocated.
extern char* bits;

// Makes bits hold the bits of len digits and their terminator; false when memory runs out.
// Domain: 0 <= len <= kMaxHexDigits.
bool make_room_for_bits(int len);

// Writes the four bits of each of the len characters of digits into bits, then a terminator.
// 0-9, A-F and a-f give their values; any other character gives the low four bits of a fixed
// rule (code - 48 up to '9', code - 55 above it, codes of 128 and more counting as negative).
// Domain: 0 <= len <= kStaticHexDigits, or make_room_for_bits(len) done.
void hex_to_bits(const char* digits, int len);

// Number of x in 0..N with exactly k one-bits, mod kModulus, where N is the first nbits
// characters of bits read in base 2. Any k outside 0..nbits gives 0.
// Domain: 0 <= nbits <= 4 * kMaxHexDigits; the factorial tables built, and grown to
// nbits - 1 where that exceeds kMaxFactorial.
std::int64_t count_popcount_upto(int nbits, std::int64_t k);

// One whole run: reads the number and k from in, writes the diagnostic line to err and the
// count to out, and returns the exit status: 0, or 1 after a one-line refusal on err.
int run_popcount_upto(std::FILE* in, std::FILE* out, std::FILE* err);
