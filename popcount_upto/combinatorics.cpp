#include "combinatorics.h"

std::int64_t fact[kMaxFactorial + 1];
std::int64_t inv_fact[kMaxFactorial + 1];

namespace {

constexpr auto kUnsignedModulus = static_cast<std::uint64_t>(kModulus);

} // namespace

// Residues and indices are non-negative, so the products are formed and reduced in unsigned
// 64-bit arithmetic, where the remainder by a constant is cheaper; each is the same as the
// signed one.
void build_factorial_tables()
{
    fact[0] = 1;
    for (std::uint64_t i = 1; i <= kMaxFactorial; ++i)
        fact[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(fact[i - 1]) * i %
                                            kUnsignedModulus);
    // One exponentiation; every other inverse follows from 1/(i-1)! = i * 1/i!.
    inv_fact[kMaxFactorial] = mod_pow(fact[kMaxFactorial], kModulus - 2);
    for (std::uint64_t i = kMaxFactorial; i >= 1; --i)
        inv_fact[i - 1] = static_cast<std::int64_t>(static_cast<std::uint64_t>(inv_fact[i]) * i %
                                                    kUnsignedModulus);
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

std::int64_t binomial(std::int64_t n, std::int64_t r)
{
    if (r > n)
        return 0;
    if (r < 0 || n > kMaxFactorial)
        return 0; // outside the domain: no table is read out of range
    const auto t = static_cast<std::uint64_t>(fact[n]) * static_cast<std::uint64_t>(inv_fact[r]) %
                   kUnsignedModulus;
    return static_cast<std::int64_t>(t * static_cast<std::uint64_t>(inv_fact[n - r]) %
                                     kUnsignedModulus);
}
