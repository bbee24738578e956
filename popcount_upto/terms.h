// The count as a sum of binomial terms, one run of one-bits at a time, over only the bits of N
// that can count: the way for a k near either edge (docs/design.md tells why it is exact).
// Each run adds two binomials of at most min(k, n - k) factors.
#pragma once

#include <cstdint>

// A sum of terms as the fraction p / q modulo kModulus (a division at the end, not one a term).
struct TermSum {
    std::uint64_t p, q;
};

// Where a piece of N begins, for N of n bits and k: its first bit has `below` bits below it,
// and `ones` one-bits and `zeros` zero-bits above it.
// Domain: 0 <= k <= n < kModulus; ones + zeros + below + 1 = n.
struct TermsAt {
    std::int64_t n, k, below, ones, zeros;
};

// The terms of the one-bits among the len digits of a piece of N (most significant first, each
// read as nibble reads it). The digits past the bits that count are passed over unread.
// Domain: the piece lies within N.
TermSum terms_of_piece(const char* digits, int len, TermsAt at);

// The terms of a piece of `bits` bits that are all one (ones) or all zero, from where it begins
// alone: the same as terms_of_piece on its digits. Domain: as terms_of_piece's.
TermSum terms_of_equal_bits(std::int64_t bits, bool ones, TermsAt at);

// The sum of two sums of terms.
TermSum add_terms(TermSum x, TermSum y);

// The count from the sum of the terms of all of N, with N itself where it has k one-bits.
std::int64_t count_from_terms(TermSum sum, bool itself);

// A bound on the products that the terms of a piece take for the k and n of at where its
// bits that count hold at most `ones` one-bits and `zeros` zero-bits.
std::int64_t terms_cost(std::int64_t n, std::int64_t k, std::int64_t ones, std::int64_t zeros);

// The count of N given by its len digits, of which `ones` bits are one, by the terms of all of
// N: the same as count_popcount_upto_digits. Any k outside 0..4 * len gives 0.
// Domain: 0 <= len <= kMaxHexDigits; ones the one-bits of the digits.
std::int64_t count_popcount_upto_terms(const char* digits, int len, std::int64_t ones,
                                       std::int64_t k);
