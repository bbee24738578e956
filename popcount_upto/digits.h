// The digits of N and the bits they stand for.
#pragma once

#include <cstdint>

// Digit strings up to this length are counted with the tables built with the program
// (4 * 12,500 = 50,000 bits, the tables' largest n).
constexpr int kStaticHexDigits = 12'500;

// The four bits that the character c stands for: 0-9, A-F and a-f give their values; any
// other character gives the low four bits of a fixed rule (code - 48 up to '9', code - 55
// above it, codes of 128 and more counting as negative). Domain: any c.
inline unsigned nibble(char c)
{
    const auto code = static_cast<signed char>(c);
    return static_cast<unsigned>(code <= '9' ? code - '0' : code - 55) & 15;
}

// Writes the four bits of each of the len characters of digits into bits, as the characters
// '0' and '1', most significant first, then a terminator; returns how many are one.
// Domain: len >= 0, and bits has room for 4 * len + 1 characters.
std::int64_t hex_to_bits(const char* digits, int len, char* bits);

#ifdef POPCOUNT_UPTO_VECTOR
// hex_to_bits with x86-64 AVX2, where the processor has it.
std::int64_t hex_to_bits_avx2(const char* digits, int len, char* bits);
#endif

// A way of writing the bits (kernels.h chooses one).
using ToBits = std::int64_t (*)(const char* digits, int len, char* bits);

// The one-bits of the len characters of digits, each read as nibble reads it.
// Domain: len >= 0.
std::int64_t ones_of_digits(const char* digits, int len);

// The first byte of p..end that ends a digit string, a blank or a NUL, or end.
const char* end_of_digits(const char* p, const char* end);

#ifdef POPCOUNT_UPTO_VECTOR
// end_of_digits with x86-64 AVX2, where the processor has it.
const char* end_of_digits_avx2(const char* p, const char* end);
#endif

// A way of finding the end (kernels.h chooses one).
using EndOfDigits = const char* (*)(const char* p, const char* end);
