#include "count.h"

#include "combinatorics.h"
#include "digits.h"

// The tables serve every bit of the longest N that they count.
static_assert(4 * std::int64_t{kStaticHexDigits} <= kMaxFactorial);

std::int64_t count_popcount_upto(const char* bits, int nbits, std::int64_t k)
{
    if (k > nbits || k < 0)
        return 0;
    std::int64_t sum = 0;
    std::int64_t r = k;
    std::int64_t d = nbits - 1;
    for (int i = 0; i < nbits; ++i, --d) {
        if (bits[i] != '1')
            continue;
        // Every x that matches N above i, has 0 at i and r one-bits below it is smaller than N.
        sum = (sum + binomial(d, r)) % kModulus;
        if (--r < 0)
            return sum; // N's leading bits already hold more than k one-bits
    }
    if (r == 0)
        sum = (sum + 1) % kModulus; // N itself
    return sum;
}

// With n bits b_0 (the most significant) to b_(n-1), let r_i = k - (one-bits above i) be the
// one-bits wanted from position i down, z_i = (n - i) - r_i the zero-bits allowed there, and
// C_i the number of (n - i)-bit strings with r_i one-bits that are at most b_i..b_(n-1); the
// count is C_0, and C_n = 1 when r_n = 0. A one-bit at i adds the strings with a zero there:
// C_i = C(n-1-i, r_i) + C_(i+1) at a one-bit, C_i = C_(i+1) at a zero-bit. Multiplied by
// r_i! z_i!, U_i = r_i! z_i! C_i needs no binomial:
//     one-bit:  U_i = z_i (n-1-i)! + r_i U_(i+1)    (r_(i+1) = r_i - 1, z_(i+1) = z_i)
//     zero-bit: U_i = z_i U_(i+1)                   (r_(i+1) = r_i, z_(i+1) = z_i - 1)
// These hold wherever r_i >= 0 and z_i >= 0; where the position below has r or z at -1, the
// factor r_i or z_i is 0 and drops whatever was carried up from there, so the walk runs over
// every position with U_n = 1 and takes U_0 = k! (n - k)! C_0. Every factorial is below the
// modulus (n < kModulus), so the one exponentiation at the end can divide.
std::int64_t count_popcount_upto_digits(const char* digits, int len, std::int64_t ones,
                                        std::int64_t k)
{
    const std::int64_t n = 4 * std::int64_t{len};
    if (k < 0 || k > n)
        return 0;
    // r and z are held plus kModulus, residues that are never negative (|r|, |z| <= n <
    // kModulus); each
    // product of one of them with a residue stays below 2^61, so a sum of two fits in 64 bits.
    auto r = static_cast<std::uint64_t>(k - ones + kModulus); // r_n, then r_i
    auto z = static_cast<std::uint64_t>(ones - k + kModulus); // z_n, then z_i
    std::uint64_t u = 1;                                      // U_(i+1), then U_i
    std::uint64_t below = 1;                                  // m! for the m positions below i
    std::uint64_t m = 0;
    const auto walk_bit = [&](std::uint64_t one) {
        r += one;
        z += 1 - one;
        u = ((one != 0 ? z * below : 0) + (one != 0 ? r : z) * u) % kModulus;
        below = below * ++m % kModulus;
    };
    // k! and (n - k)! are values of below; the walk keeps those at the digits' edges just
    // below them, and the few factors left are multiplied in at the end.
    const auto k_edge = static_cast<std::uint64_t>(k) / 4 * 4;
    const auto rest_edge = static_cast<std::uint64_t>(n - k) / 4 * 4;
    std::uint64_t k_fact = 1;
    std::uint64_t rest_fact = 1;
    for (int j = len - 1; j >= 0; --j) {
        k_fact = m == k_edge ? below : k_fact;
        rest_fact = m == rest_edge ? below : rest_fact;
        const unsigned v = nibble(digits[j]);
        walk_bit(v & 1);
        walk_bit((v >> 1) & 1);
        walk_bit((v >> 2) & 1);
        walk_bit(v >> 3);
    }
    k_fact = m == k_edge ? below : k_fact; // an edge at n itself
    rest_fact = m == rest_edge ? below : rest_fact;
    for (std::uint64_t i = k_edge + 1; i <= static_cast<std::uint64_t>(k); ++i)
        k_fact = k_fact * i % kModulus;
    for (std::uint64_t i = rest_edge + 1; i <= static_cast<std::uint64_t>(n - k); ++i)
        rest_fact = rest_fact * i % kModulus;
    const auto divisor = static_cast<std::int64_t>(k_fact * rest_fact % kModulus);
    return static_cast<std::int64_t>(
        u * static_cast<std::uint64_t>(mod_pow(divisor, kModulus - 2)) % kModulus);
}
