#include "terms.h"

#include "combinatorics.h"
#include "count.h"
#include "digits.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr auto kP = static_cast<std::uint64_t>(kModulus);

// The walk over a piece's bits, from its most significant one.
struct TermWalk {
    std::int64_t n, k;
    std::int64_t below;       // the bits below the next bit
    std::int64_t ones, zeros; // the one- and zero-bits above the next bit
    std::int64_t run_length;  // the one-bits that count just above the next bit, all in a row
    bool ended;               // no bit from the next one down counts
    TermSum sum;
};

// Adds sign * C(a, b) to the fraction, as the product of min(b, a - b) factors over its
// factorial; C(a, -1) is 0. Domain: 0 <= a < kModulus, b <= a; sign 1 or kModulus - 1.
void add_binomial(TermWalk* t, std::uint64_t sign, std::int64_t a, std::int64_t b)
{
    if (b < 0)
        return;
    const std::int64_t factors = std::min(b, a - b);
    std::uint64_t num = 1;
    std::uint64_t den = 1;
    for (std::int64_t j = 0; j < factors; ++j) {
        num = num * static_cast<std::uint64_t>(a - j) % kP;
        den = den * static_cast<std::uint64_t>(j + 1) % kP;
    }
    t->sum = add_terms(t->sum, {sign * num % kP, den});
}

// Adds the run of one-bits just walked: its top bit has below + length bits below it and
// ones - length one-bits above it, so each of its bits has the same i - (k - c) = m, and
// the sum of C(m + r, r) over its r is C(m + r0 + 1, r0) - C(m + r0 + 1 - length, r0 - length).
void close_run(TermWalk* t)
{
    const std::int64_t length = t->run_length;
    if (length == 0)
        return;
    const std::int64_t r0 = t->k - (t->ones - length);
    const std::int64_t top = t->below + length + 1; // m + r0 + 1
    add_binomial(t, 1, top, r0);
    add_binomial(t, kP - 1, top - length, r0 - length);
    t->run_length = 0;
}

// One bit, 0 or 1.
void walk_bit(TermWalk* t, unsigned one)
{
    if (one != 0) {
        if (t->ones > t->k || t->zeros > t->n - 1 - t->k) {
            close_run(t);
            t->ended = true;
            return;
        }
        ++t->run_length;
        ++t->ones;
    } else {
        close_run(t);
        ++t->zeros;
    }
    --t->below;
}

// Where the next `bits` bits (four or 32) are all one and each counts, or all zero: true after
// walking them.
bool walk_equal(TermWalk* t, unsigned bits, bool ones)
{
    if (ones) {
        if (t->ones + bits - 1 > t->k || t->zeros > t->n - 1 - t->k)
            return false;
        t->run_length += bits;
        t->ones += bits;
    } else {
        close_run(t);
        t->zeros += bits;
    }
    t->below -= bits;
    return true;
}

constexpr std::uint64_t kEachByte = 0x0101'0101'0101'0101;

} // namespace

TermSum terms_of_piece(const char* digits, int len, TermsAt at)
{
    TermWalk walk{at.n, at.k, at.below, at.ones, at.zeros, 0, false, {0, 1}};
    TermWalk* t = &walk;
    for (int j = 0; j < len && !t->ended; ++j) {
        // Eight digits of F or of 0 at once: long runs of either cost a step each.
        if (len - j >= 8) {
            std::uint64_t w;
            std::memcpy(&w, digits + j, 8);
            const bool all_f = w == 'F' * kEachByte || w == 'f' * kEachByte;
            if ((all_f || w == '0' * kEachByte) && walk_equal(t, 32, all_f)) {
                j += 7;
                continue;
            }
        }
        const unsigned v = nibble(digits[j]);
        if ((v == 15 || v == 0) && walk_equal(t, 4, v == 15))
            continue;
        for (int bit = 3; bit >= 0 && !t->ended; --bit)
            walk_bit(t, (v >> bit) & 1);
    }
    close_run(t);
    return walk.sum;
}

TermSum terms_of_equal_bits(std::int64_t bits, bool ones, TermsAt at)
{
    TermWalk walk{at.n, at.k, at.below, at.ones, at.zeros, 0, false, {0, 1}};
    if (ones && at.zeros <= at.n - 1 - at.k) {
        // One run: each of its bits counts while at most k one-bits stand above it.
        const std::int64_t counted = std::clamp<std::int64_t>(at.k + 1 - at.ones, 0, bits);
        walk.run_length = counted;
        walk.ones += counted;
        walk.below -= counted;
        close_run(&walk);
    }
    return walk.sum;
}

TermSum add_terms(TermSum x, TermSum y)
{
    return {(x.p * y.q + y.p * x.q) % kP, x.q * y.q % kP};
}

std::int64_t count_from_terms(TermSum sum, bool itself)
{
    if (itself)
        sum.p = (sum.p + sum.q) % kP;
    const auto inverse =
        static_cast<std::uint64_t>(mod_pow(static_cast<std::int64_t>(sum.q), kModulus - 2));
    return static_cast<std::int64_t>(sum.p * inverse % kP);
}

std::int64_t terms_cost(std::int64_t n, std::int64_t k, std::int64_t ones, std::int64_t zeros)
{
    // A run ends at a zero-bit or at the end; the bits that count hold at most k + 1 one-bits
    // and n - k zero-bits.
    const std::int64_t runs = std::min(std::min(ones, zeros), std::min(k + 1, n - k)) + 1;
    return runs * 2 * (2 * std::min(k, n - k) + 3);
}

std::int64_t count_popcount_upto_terms(const char* digits, int len, std::int64_t ones,
                                       std::int64_t k)
{
    const std::int64_t n = 4 * std::int64_t{len};
    if (k < 0 || k > n)
        return 0;
    return count_from_terms(terms_of_piece(digits, len, {n, k, n - 1, 0, 0}), ones == k);
}
