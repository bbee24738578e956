// Arithmetic modulo the prime 998,244,353: a modular power, and binomial coefficients read from
// factorial tables for 0..50,000 that are computed when the program is built (constant data:
// nothing is written at run time).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::int64_t kModulus = 998'244'353;
constexpr std::int64_t kMaxFactorial = 50'000;

// base^exponent mod kModulus, reduced with the truncating remainder (a negative base can give a
// negative result). Domain: exponent >= 0; any base. A negative exponent gives 1.
constexpr std::int64_t mod_pow(std::int64_t base, std::int64_t exponent)
{
    if (exponent <= 0)
        return 1;
    // A base of magnitude kModulus or more is reduced first so that no product can overflow;
    // the truncating remainder keeps its sign, so every result is the one the unreduced
    // base would give.
    if (base >= kModulus || base <= -kModulus)
        base %= kModulus;
    if (exponent % 2 != 0)
        return base * mod_pow(base, exponent - 1) % kModulus;
    const std::int64_t half = mod_pow(base, exponent / 2);
    return half * half % kModulus;
}

// fact[i] = i! mod kModulus and inv_fact[i] its inverse, for 0 <= i <= kMaxFactorial.
constexpr std::size_t kFactorials = kMaxFactorial + 1; // 0! to kMaxFactorial!
using FactorialTable = std::array<std::int64_t, kFactorials>;
extern const FactorialTable fact;
extern const FactorialTable inv_fact;

// C(n, r) mod kModulus from the tables; 0 when r > n. Domain: r >= 0, and n <= kMaxFactorial
// whenever r <= n; outside it the result is 0 and no table is read out of range.
std::int64_t binomial(std::int64_t n, std::int64_t r);
