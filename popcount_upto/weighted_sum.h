// The weighted sums of digits that tell two readings of N apart, and the frame of their
// computation for every instruction set that compiles them: the bytes before and after the
// whole words one at a time, the words by the way given.
#pragma once

#include "word.h"

#include <cstdint>

// The weighted sums of digits (weighted_sum, below): three words, each modulo 2^64.
struct DigitSum {
    std::uint64_t a, f, g;
};

inline bool operator==(const DigitSum& x, const DigitSum& y)
{
    return x.a == y.a && x.f == y.f && x.g == y.g;
}

// A way of adding the weighted sums of digits (below; kernels.h chooses one).
using SumDigits = void (*)(const char* digits, long long from, int count, DigitSum* sum);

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

namespace weighted_sum_detail {

constexpr std::uint64_t swapped_halves(std::uint64_t w)
{
    return w << 32 | w >> 32;
}

// Adds word w of index k, or a part of it, to *sum.
inline void add_word(std::uint64_t w, std::uint64_t k, DigitSum* sum)
{
    sum->a += w;
    sum->f += (k + 1) * w;
    sum->g += (k + 1) * swapped_halves(w);
}

// The sums of a run of whole words: a the sum of the words, fletcher that of (count - j) w_j,
// and the same of the words with their halves swapped.
struct Run {
    std::uint64_t a, fletcher, swapped_a, swapped_fletcher;
};

// Takes the run on by one word: each word before it then counts once more in the fletcher sums.
inline void add_to_run(std::uint64_t w, Run* run)
{
    run->a += w;
    run->fletcher += run->a;
    run->swapped_a += swapped_halves(w);
    run->swapped_fletcher += run->swapped_a;
}

// Where the run's words have the indexes k0, k0 + 1, ...: the sum of (k0 + j + 1) w_j is
// (k0 + 1 + count) a - fletcher.
inline void add_run(const Run& run, std::uint64_t k0, std::uint64_t count, DigitSum* sum)
{
    sum->a += run.a;
    sum->f += (k0 + 1 + count) * run.a - run.fletcher;
    sum->g += (k0 + 1 + count) * run.swapped_a - run.swapped_fletcher;
}

} // namespace weighted_sum_detail

// words(p, count) gives the Run of the count words at p.
template <typename Words>
[[gnu::always_inline]] inline void weighted_sum_of(const char* digits, long long from, int count,
                                                   DigitSum* sum, Words words)
{
    using namespace weighted_sum_detail;
    int i = 0;
    const auto add_byte = [&](int j) {
        const auto at = static_cast<std::uint64_t>(from + j);
        add_word(std::uint64_t{static_cast<unsigned char>(digits[j])} << 8 * (at % 8), at / 8, sum);
    };
    for (; i < count && (from + i) % 8 != 0; ++i)
        add_byte(i);
    const int whole = (count - i) / 8;
    add_run(words(digits + i, whole), static_cast<std::uint64_t>(from + i) / 8,
            static_cast<std::uint64_t>(whole), sum);
    for (i += 8 * whole; i < count; ++i)
        add_byte(i);
}
