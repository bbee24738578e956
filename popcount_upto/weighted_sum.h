// The weighted sums of digits (source.h), for every instruction set that compiles them: the
// bytes before and after the whole words one at a time, the words by the way given.
#pragma once

#include "source.h"
#include "word.h"

#include <cstdint>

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
