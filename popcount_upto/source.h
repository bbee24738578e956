// Where the digits of a long N stand: in memory, or in a regular file, read a piece at a time
// with positioned reads where it stands (N is neither copied nor held). The count by blocks
// and the diagnostic line both take N's digits from here.
#pragma once

#include <cstdint>

// The weighted sums of digits (below): three words, each modulo 2^64.
struct DigitSum {
    std::uint64_t a, f, g;
};

inline bool operator==(const DigitSum& x, const DigitSum& y)
{
    return x.a == y.a && x.f == y.f && x.g == y.g;
}

// A way of adding the weighted sums of digits (below; kernels.h chooses one).
using SumDigits = void (*)(const char* digits, long long from, int count, DigitSum* sum);

struct DigitSource {
    const char* text; // the digits in memory, or nullptr: in the file
    int fd;           // the file, where text is nullptr
    long long offset; // where the digits begin in it
    int len;
    SumDigits sum; // adds the sums of the digits read from the file
};

inline DigitSource digits_in_memory(const char* text, int len)
{
    return {text, -1, 0, len, nullptr};
}

inline DigitSource digits_in_file(int fd, long long offset, int len, SumDigits sum)
{
    return {nullptr, fd, offset, len, sum};
}

// The count digits of source from index from on (0 is the most significant): where they
// stand in memory, or read into buffer (room for count), their weighted sums then added to
// *sum. nullptr when the file gives fewer than count there (it shrank, or cannot be read).
// Domain: 0 <= from, from + count <= len.
const char* digits_of(const DigitSource& source, long long from, int count, char* buffer,
                      DigitSum* sum);

// Adds to *sum the weighted sums of count digits from index from on: with W_k the word of
// N's bytes 8k to 8k + 7 (byte i in byte i mod 8 of the word, from the lowest), a the sum of
// the W_k, f that of (k + 1) W_k, and g that of (k + 1) times W_k with its halves swapped.
// The sums of pieces of N, however N is cut, add up to those of N. Readings whose sums differ
// did not see the same digits, and a byte changed, or two different bytes swapped, always
// changes them: a sees every change but a swap of two bytes in the same place of two words,
// which f sees where that place is in the low half of a word, and g where it is in the high
// half. Domain: 0 <= from < 2^31.
void weighted_sum(const char* digits, long long from, int count, DigitSum* sum);

#ifdef POPCOUNT_UPTO_VECTOR
// weighted_sum with x86-64 AVX2, where the processor has it.
void weighted_sum_avx2(const char* digits, long long from, int count, DigitSum* sum);
#endif

inline DigitSum add_sums(const DigitSum& x, const DigitSum& y)
{
    return {x.a + y.a, x.f + y.f, x.g + y.g};
}
