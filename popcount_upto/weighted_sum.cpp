/*
 * Adds up digits in plain 64-bit arithmetic: the shared frame handles bytes outside whole words,
 * and the lambda folds the words into one Run.
 */
#include "weighted_sum.h"

#include <cstddef>

void weighted_sum(const char* digits, long long from, int count, DigitSum* sum)
{
    weighted_sum_of(digits, from, count, sum, [](const char* p, int words) {
        using weighted_sum_detail::add_to_run;
        weighted_sum_detail::Run run{0, 0, 0, 0};
        std::ptrdiff_t j = 0;
        for (; words - j >= 4; j += 4) { // four a step: the loop costs less than the words
            add_to_run(load_word(p + 8 * j), &run);
            add_to_run(load_word(p + 8 * j + 8), &run);
            add_to_run(load_word(p + 8 * j + 16), &run);
            add_to_run(load_word(p + 8 * j + 24), &run);
        }
        // The last zero to three words, still in order, since each word's fletcher weight depends
        // on how many follow: of 7 words, the first weighs 7, the last 1.
        for (; j < words; ++j)
            add_to_run(load_word(p + 8 * j), &run);
        return run;
    });
}
