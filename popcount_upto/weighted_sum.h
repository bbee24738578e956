// The weighted sum of digits (source.h), once for every instruction set that compiles it.
#pragma once

#include "source.h"

#include <cstdint>

namespace weighted_sum_detail {

// The bytes x_j of a run of n (at most kRun) at x: their sum S and the sum T of j x_j, each
// exact in 32 bits (4,095 * 4,096 / 2 * 255 < 2^32). A whole run is one loop of fixed length,
// which the compiler makes a vector loop.
constexpr int kRun = 4096;

template <int kLength>
[[gnu::always_inline]] inline void run_sums(const unsigned char* x, int n, std::uint32_t* s,
                                            std::uint32_t* t)
{
    std::uint32_t run_s = 0;
    std::uint32_t run_t = 0;
    for (int j = 0; j < (kLength > 0 ? kLength : n); ++j) {
        run_s += x[j];
        run_t += static_cast<std::uint32_t>(j) * x[j];
    }
    *s = run_s;
    *t = run_t;
}

} // namespace weighted_sum_detail

// The sum of (from + i + 1) x_i over the bytes x_i is (from + 1) S + T, where S is the sum of
// the bytes and T that of i x_i, taken a run at a time.
[[gnu::always_inline]] inline std::uint64_t weighted_sum_of(const char* digits, long long from,
                                                            int count)
{
    using weighted_sum_detail::kRun;
    using weighted_sum_detail::run_sums;
    const auto* x = reinterpret_cast<const unsigned char*>(digits);
    std::uint64_t s = 0;
    std::uint64_t t = 0;
    for (int i = 0; i < count; i += kRun) {
        std::uint32_t run_s = 0;
        std::uint32_t run_t = 0;
        if (count - i >= kRun)
            run_sums<kRun>(x + i, kRun, &run_s, &run_t);
        else
            run_sums<0>(x + i, count - i, &run_s, &run_t);
        s += run_s;
        t = (t + static_cast<std::uint64_t>(i) * run_s + run_t) % kSumModulus;
    }
    const auto weight = static_cast<std::uint64_t>(from + 1) % kSumModulus;
    return (weight * (s % kSumModulus) + t) % kSumModulus;
}
