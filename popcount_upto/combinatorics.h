// Arithmetic modulo the prime 998,244,353: a modular power, a modular quotient, and binomial
// coefficients read from factorial tables: built once for 0..50,000 before any input is read,
// and grown to the length of a longer input when one comes.
#pragma once

#include <cstdint>

constexpr std::int64_t kModulus = 998'244'353;
constexpr std::int64_t kMaxFactorial = 50'000;
// The largest index that the tables can grow to: every factorial up to it is prime to the
// modulus, so each has an inverse.
constexpr std::int64_t kMaxGrownFactorial = kModulus - 1;

// fact[i] = i! mod kModulus and inv_fact[i] its inverse, for 0 <= i <= kMaxFactorial,
// once build_factorial_tables has run; zero before.
extern std::int64_t fact[kMaxFactorial + 1];
extern std::int64_t inv_fact[kMaxFactorial + 1];

// The grown tables, as fact and inv_fact, for 0 <= i <= grown_max: empty (grown_max = -1)
// until grow_factorial_tables makes them. Residues fit 32 bits, which halves their memory.
extern std::uint32_t* grown_fact;
extern std::uint32_t* grown_inv_fact;
extern std::int64_t grown_max;

// Fills fact and inv_fact. Call before the first binomial; calling again rewrites the same values.
void build_factorial_tables();

// Makes the grown tables cover 0..n, with the same two passes and one exponentiation; false,
// with the tables left as they were, when memory runs out. Domain: 0 <= n <= kMaxGrownFactorial.
bool grow_factorial_tables(std::int64_t n);

// base^exponent mod kModulus, reduced with the truncating remainder (a negative base can give a
// negative result). Domain: exponent >= 0; any base. A negative exponent gives 1.
std::int64_t mod_pow(std::int64_t base, std::int64_t exponent);

// a / b mod kModulus, as a * b^(kModulus - 2); 0 when b = 0. Domain: a and b residues.
std::int64_t mod_div(std::int64_t a, std::int64_t b);

// C(n, r) mod kModulus from the tables (the grown ones where n > kMaxFactorial); 0 when r > n.
// Domain: r >= 0, and n within the tables whenever r <= n; outside it the result is 0 and no
// table is read out of range.
std::int64_t binomial(std::int64_t n, std::int64_t r);
