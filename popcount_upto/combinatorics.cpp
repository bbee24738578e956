#include "combinatorics.h"

#include <cstdlib>

std::int64_t fact[kMaxFactorial + 1];
std::int64_t inv_fact[kMaxFactorial + 1];
std::uint32_t* grown_fact = nullptr;
std::uint32_t* grown_inv_fact = nullptr;
std::int64_t grown_max = -1;

namespace {

constexpr auto kUnsignedModulus = static_cast<std::uint64_t>(kModulus);

// i! and their inverses for 0 <= i <= n into f and inv. Residues and indices are non-negative,
// so the products are formed and reduced in unsigned 64-bit arithmetic, where the remainder by
// a constant is cheaper; each is the same as the signed one. Domain: n <= kMaxGrownFactorial.
template <typename Entry> void fill_tables(Entry* f, Entry* inv, std::uint64_t n)
{
    f[0] = 1;
    for (std::uint64_t i = 1; i <= n; ++i)
        f[i] = static_cast<Entry>(static_cast<std::uint64_t>(f[i - 1]) * i % kUnsignedModulus);
    // One exponentiation; every other inverse follows from 1/(i-1)! = i * 1/i!.
    inv[n] = static_cast<Entry>(mod_pow(static_cast<std::int64_t>(f[n]), kModulus - 2));
    for (std::uint64_t i = n; i >= 1; --i)
        inv[i - 1] = static_cast<Entry>(static_cast<std::uint64_t>(inv[i]) * i % kUnsignedModulus);
}

} // namespace

void build_factorial_tables()
{
    fill_tables(fact, inv_fact, kMaxFactorial);
}

bool grow_factorial_tables(std::int64_t n)
{
    if (n <= grown_max)
        return true;
    const auto entries = static_cast<std::size_t>(n) + 1;
    auto* f = static_cast<std::uint32_t*>(std::malloc(entries * sizeof(std::uint32_t)));
    auto* inv = static_cast<std::uint32_t*>(std::malloc(entries * sizeof(std::uint32_t)));
    if (f == nullptr || inv == nullptr) {
        std::free(f);
        std::free(inv);
        return false;
    }
    fill_tables(f, inv, static_cast<std::uint64_t>(n));
    std::free(grown_fact);
    std::free(grown_inv_fact);
    grown_fact = f;
    grown_inv_fact = inv;
    grown_max = n;
    return true;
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
    if (r < 0)
        return 0;
    if (n <= kMaxFactorial) {
        const auto t = static_cast<std::uint64_t>(fact[n]) *
                       static_cast<std::uint64_t>(inv_fact[r]) % kUnsignedModulus;
        return static_cast<std::int64_t>(t * static_cast<std::uint64_t>(inv_fact[n - r]) %
                                         kUnsignedModulus);
    }
    if (n > grown_max)
        return 0;
    const std::uint64_t t = std::uint64_t{grown_fact[n]} * grown_inv_fact[r] % kUnsignedModulus;
    return static_cast<std::int64_t>(t * grown_inv_fact[n - r] % kUnsignedModulus);
}
