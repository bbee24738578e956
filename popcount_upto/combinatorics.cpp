#include "combinatorics.h"

std::int64_t fact[kMaxFactorial + 1];
std::int64_t inv_fact[kMaxFactorial + 1];

void build_factorial_tables()
{
    fact[0] = 1;
    for (std::int64_t i = 1; i <= kMaxFactorial; ++i)
        fact[i] = fact[i - 1] * i % kModulus;
    // One exponentiation; every other inverse follows from 1/(i-1)! = i * 1/i!.
    inv_fact[kMaxFactorial] = mod_pow(fact[kMaxFactorial], kModulus - 2);
    for (std::int64_t i = kMaxFactorial; i >= 1; --i)
        inv_fact[i - 1] = inv_fact[i] * i % kModulus;
}

std::int64_t mod_pow(std::int64_t base, std::int64_t exponent)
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

std::int64_t mod_div(std::int64_t a, std::int64_t b)
{
    return a * mod_pow(b, kModulus - 2) % kModulus;
}

std::int64_t binomial(std::int64_t n, std::int64_t r)
{
    if (r > n)
        return 0;
    if (r < 0 || n > kMaxFactorial)
        return 0;
    const std::int64_t t = fact[n] * inv_fact[r] % kModulus;
    return t * inv_fact[n - r] % kModulus;
}
