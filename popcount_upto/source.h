// Where the digits of a long N stand: in memory, or in a regular file, read a piece at a time
// with positioned reads where it stands (N is neither copied nor held). The count by blocks
// and the diagnostic line both take N's digits from here.
#pragma once

#include <cstdint>

// A way of taking the weighted sum of digits (below; kernels.h chooses one).
using DigitSum = std::uint64_t (*)(const char* digits, long long from, int count);

struct DigitSource {
    const char* text; // the digits in memory, or nullptr: in the file
    int fd;           // the file, where text is nullptr
    long long offset; // where the digits begin in it
    int len;
    DigitSum sum; // the sum of the digits read from the file
};

inline DigitSource digits_in_memory(const char* text, int len)
{
    return {text, -1, 0, len, nullptr};
}

inline DigitSource digits_in_file(int fd, long long offset, int len, DigitSum sum)
{
    return {nullptr, fd, offset, len, sum};
}

// The count digits of source from index from on (0 is the most significant): where they
// stand in memory, or read into buffer (room for count), their weighted sum then added to
// *sum. nullptr when the file gives fewer than count there (it shrank, or cannot be read).
// Domain: 0 <= from, from + count <= len.
const char* digits_of(const DigitSource& source, long long from, int count, char* buffer,
                      std::uint64_t* sum);

// The digits' sums are taken modulo this prime, the largest below 2^32.
constexpr std::uint64_t kSumModulus = 4'294'967'291;

// The sum of count digits from index from on, each byte worth its value times its index plus
// one, modulo kSumModulus: readings of a file whose sums over all of N differ did not see the
// same digits. As the weights of N's indexes are distinct and not 0 modulo the prime, a byte
// changed, or two different bytes swapped, always changes the sum. Sums of pieces of N, in
// any order and however N is cut, are joined by add_sums. Domain: 0 <= from < 2^31.
std::uint64_t weighted_sum(const char* digits, long long from, int count);

#ifdef POPCOUNT_UPTO_VECTOR
// weighted_sum with x86-64 AVX2, where the processor has it.
std::uint64_t weighted_sum_avx2(const char* digits, long long from, int count);
#endif

// The sum of two such sums. Domain: a, b < kSumModulus.
inline std::uint64_t add_sums(std::uint64_t a, std::uint64_t b)
{
    return (a + b) % kSumModulus;
}
