// Arithmetic modulo the prime 998,244,353: a modular power and binomial coefficients read from
// factorial tables built once for 0..50,000 before any input is read.
#pragma once

#include <cstdint>

constexpr std::int64_t kModulus = 998'244'353;
constexpr std::int64_t kMaxFactorial = 50'000;

// fact[i] = i! mod kModulus and inv_fact[i] its inverse, for 0 <= i <= kMaxFactorial,
// once build_factorial_tables has run; zero before.
extern std::int64_t fact[kMaxFactorial + 1];
extern std::int64_t inv_fact[kMaxFactorial + 1];

// Fills fact and inv_fact. Call before the first binomial; calling again rewrites the same values.
void build_factorial_tables();

// base^exponent mod kModulus, reduced with the truncating remainder (a negative base can give a
// negative result). Domain: exponent >= 0; any base. A negative exponent gives 1.
std::int64_t mod_pow(std::int64_t base, std::int64_t exponent);

// C(n, r) mod kModulus from the tables; 0 when r > n. Domain: r >= 0, and n <= kMaxFactorial
// whenever r <= n; outside it the result is 0 and no table is read out of range.
std::int64_t binomial(std::int64_t n, std::int64_t r);
