#include "combinatorics.h"

namespace {

using Table = FactorialTable;

// Residues and indices are non-negative, so the products are formed and reduced in unsigned
// 64-bit arithmetic; each is the same as the signed one.
constexpr Table factorials()
{
    Table f{};
    f[0] = 1;
    for (std::uint64_t i = 1; i <= kMaxFactorial; ++i)
        f[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(f[i - 1]) * i % kModulus);
    return f;
}

// One exponentiation; every other inverse follows from 1/(i-1)! = i * 1/i!.
constexpr Table inverse_factorials(const Table& f)
{
    Table inv{};
    inv[kMaxFactorial] = mod_pow(f[kMaxFactorial], kModulus - 2);
    for (std::uint64_t i = kMaxFactorial; i >= 1; --i)
        inv[i - 1] = static_cast<std::int64_t>(static_cast<std::uint64_t>(inv[i]) * i % kModulus);
    return inv;
}

} // namespace

constexpr FactorialTable fact = factorials();
constexpr FactorialTable inv_fact = inverse_factorials(fact);

std::int64_t binomial(std::int64_t n, std::int64_t r)
{
    if (r > n)
        return 0;
    if (r < 0 || n > kMaxFactorial)
        return 0; // outside the domain: no table is read out of range
    const auto t = static_cast<std::uint64_t>(fact[static_cast<std::size_t>(n)]) *
                   static_cast<std::uint64_t>(inv_fact[static_cast<std::size_t>(r)]) % kModulus;
    return static_cast<std::int64_t>(
        t * static_cast<std::uint64_t>(inv_fact[static_cast<std::size_t>(n - r)]) % kModulus);
}
