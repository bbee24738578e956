// Checks the count and the binomial coefficients it rests on, exhaustively where that is cheap:
//  - every N below 2^20 (five hexadecimal digits) and every k from 0 to 21 against a direct
//    count of one-bits, by the three counts: the walk with the tables, the walk from the
//    digits and the sum of terms;
//  - digit strings of up to 24 digits of every kind of run (random digits, F or 0 with a few
//    others, halves of F and 0, in either case), at every k from -1 to one past the bits: the
//    sum of terms against the walk from the digits;
//  - every binomial(n, r) for n <= 2,000 against Pascal's triangle;
//  - the whole row n = 50,000 against C(n, r + 1) = C(n, r) (n - r) / (r + 1), with inverses
//    from the extended Euclidean algorithm;
//  - random digit strings of 1,000 to 1,000,000 digits, and of F or 0 with a few others,
//    halves of F and 0, and F with another digit now and then, several k each, near both
//    edges too (where the blocks sum terms): the walk from the digits and the blocks (every kernel,
//    1 to 3 threads) against a walk of its own that carries C(d, r) from bit to bit with inverses
//    from their linear recurrence, using no factorial table, and up to 12,500 digits against the
//    walk with the tables too.
// With --long, only the strings of 12,501 digits and more, on two threads.
// Exit status 0 when nothing differed, 1 otherwise.
#include "blocks.h"
#include "combinatorics.h"
#include "count.h"
#include "digits.h"
#include "kernels.h"
#include "random.h"
#include "terms.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::int64_t failures = 0;

void report(const char* what, std::int64_t a, std::int64_t b, std::int64_t got, std::int64_t want)
{
    if (++failures <= 10)
        std::fprintf(stderr,
                     "mismatch: %s (%" PRId64 ", %" PRId64 "): %" PRId64 ", expected %" PRId64 "\n",
                     what, a, b, got, want);
}

std::int64_t check_counts()
{
    constexpr int kDigits = 5;
    constexpr int kMaxK = 21;
    std::int64_t checked = 0;
    std::vector<std::int64_t> running(kMaxK + 1, 0); // x in 0..N with k one-bits
    for (std::uint32_t n = 0; n < (1u << 20); ++n) {
        ++running[static_cast<std::size_t>(std::popcount(n))];
        char digits[kDigits + 1];
        std::snprintf(digits, sizeof digits, n % 3 == 0 ? "%05X" : "%05x", n);
        char bits[4 * kDigits + 1];
        const std::int64_t ones = hex_to_bits(digits, kDigits, bits);
        for (int k = 0; k <= kMaxK; ++k, ++checked) {
            const std::int64_t want = running[static_cast<std::size_t>(k)];
            const std::int64_t got = count_popcount_upto(bits, 4 * kDigits, k);
            if (got != want)
                report("count", n, k, got, want);
            const std::int64_t from_digits = count_popcount_upto_digits(digits, kDigits, ones, k);
            if (from_digits != want)
                report("count from the digits", n, k, from_digits, want);
            const std::int64_t by_terms = count_popcount_upto_terms(digits, kDigits, ones, k);
            if (by_terms != want)
                report("count by terms", n, k, by_terms, want);
        }
    }
    return checked;
}

// A digit string of len digits of one kind: random digits; F (or 0) with one digit in eight
// another; F above and 0 below, or the other way; either case of the letters.
std::string digits_of_kind(int kind, int len, Random* random)
{
    const char* const hex = kind % 2 == 0 ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    for (int i = 0; i < len; ++i) {
        const auto draw = next_random(random);
        const char other = hex[draw % 16];
        switch (kind / 2) {
        case 0:
            digits += other;
            break;
        case 1:
            digits += draw % 8 == 0 ? other : hex[15];
            break;
        case 2:
            digits += draw % 8 == 0 ? other : '0';
            break;
        case 5: // F with another digit now and then: long runs of groups of F alone
            digits += draw % 40'000 == 0 ? hex[draw / 16 % 15] : hex[15];
            break;
        default:
            digits += (i < len / 2) == (kind / 2 == 3) ? hex[15] : '0';
        }
    }
    return digits;
}

// The sum of terms against the walk from the digits, at every k, for strings of every kind.
std::int64_t check_terms()
{
    Random random{20270104};
    std::int64_t checked = 0;
    for (int len = 1; len <= 24; ++len) {
        for (int kind = 0; kind < 10; ++kind) {
            for (int draw = 0; draw < 8; ++draw) {
                const std::string digits = digits_of_kind(kind, len, &random);
                const std::int64_t ones = ones_of_digits(digits.data(), len);
                for (std::int64_t k = -1; k <= 4 * len + 1; ++k, ++checked) {
                    const std::int64_t want =
                        count_popcount_upto_digits(digits.data(), len, ones, k);
                    const std::int64_t got = count_popcount_upto_terms(digits.data(), len, ones, k);
                    if (got != want)
                        report(("count by terms of " + digits).c_str(), len, k, got, want);
                }
            }
        }
    }
    return checked;
}

std::int64_t check_pascal()
{
    constexpr std::int64_t kRows = 2000;
    std::int64_t checked = 0;
    std::vector<std::int64_t> row{1};
    for (std::int64_t n = 0; n <= kRows; ++n) {
        for (std::int64_t r = 0; r <= n; ++r, ++checked) {
            const std::int64_t want = row[static_cast<std::size_t>(r)];
            const std::int64_t got = binomial(n, r);
            if (got != want)
                report("binomial", n, r, got, want);
        }
        std::vector<std::int64_t> next(row.size() + 1, 1);
        for (std::size_t r = 1; r < row.size(); ++r)
            next[r] = (row[r - 1] + row[r]) % kModulus;
        row.swap(next);
    }
    return checked;
}

// The inverse of a modulo the prime kModulus, for 0 < a < kModulus.
std::int64_t inverse(std::int64_t a)
{
    std::int64_t old_r = a;
    std::int64_t r = kModulus;
    std::int64_t old_s = 1;
    std::int64_t s = 0;
    while (r != 0) {
        const std::int64_t q = old_r / r;
        std::int64_t t = old_r - q * r;
        old_r = r;
        r = t;
        t = old_s - q * s;
        old_s = s;
        s = t;
    }
    return (old_s % kModulus + kModulus) % kModulus;
}

std::int64_t check_last_row()
{
    constexpr std::int64_t n = kMaxFactorial;
    std::int64_t want = 1;
    for (std::int64_t r = 0; r <= n; ++r) {
        const std::int64_t got = binomial(n, r);
        if (got != want)
            report("binomial", n, r, got, want);
        want = want * (n - r) % kModulus * inverse(r + 1) % kModulus;
    }
    return n + 1;
}

// 1/i mod kModulus for 1 <= i <= n: 1/i = -(p / i) * 1/(p mod i), as p = (p / i) i + p mod i.
std::vector<std::uint64_t> inverses(std::int64_t n)
{
    constexpr auto p = static_cast<std::uint64_t>(kModulus);
    std::vector<std::uint64_t> inv(static_cast<std::size_t>(n) + 1, 1);
    for (std::uint64_t i = 2; i <= static_cast<std::uint64_t>(n); ++i)
        inv[i] = (p - p / i) * inv[p % i] % p;
    return inv;
}

// The count for the bit string text and k, by a walk that holds b = C(d, r) for the d
// positions after the current one and the r one-bits still wanted, and moves it to the next
// position with C(d - 1, r) = C(d, r) (d - r) / d or C(d - 1, r - 1) = C(d, r) r / d.
std::int64_t walk_count(const std::string& text, std::int64_t k,
                        const std::vector<std::uint64_t>& inv)
{
    constexpr auto p = static_cast<std::uint64_t>(kModulus);
    const auto n = static_cast<std::int64_t>(text.size());
    if (k < 0 || k > n)
        return 0;
    std::int64_t d = n - 1;
    std::int64_t r = k;
    std::uint64_t b = r > d ? 0 : 1;
    for (std::int64_t j = 0; j < r && b != 0; ++j)
        b = b * static_cast<std::uint64_t>(d - j) % p * inv[static_cast<std::size_t>(j + 1)] % p;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < text.size(); ++i, --d) {
        const bool one = text[i] == '1';
        if (one) {
            sum = (sum + b) % p;
            if (r == 0)
                return static_cast<std::int64_t>(sum); // more one-bits than k already
        }
        if (d > 0) {
            const std::int64_t factor = one ? r : std::max<std::int64_t>(d - r, 0);
            b = b * static_cast<std::uint64_t>(factor) % p * inv[static_cast<std::size_t>(d)] % p;
        }
        if (one)
            --r;
    }
    return static_cast<std::int64_t>(r == 0 ? (sum + 1) % p : sum);
}

// The bits of a string of hexadecimal digits, the most significant first.
std::string bits_of(const std::string& digits)
{
    std::string text;
    text.reserve(4 * digits.size());
    for (const char c : digits) {
        const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        for (int b = 3; b >= 0; --b)
            text += ((v >> b) & 1) != 0 ? '1' : '0';
    }
    return text;
}

// Random digit strings of lengths around the edges of the blocks and up to 1,000,000 digits,
// each with several k: the walk from the digits and the blocks (every kernel that the build
// and processor have, on 1, 2 and 3 threads) against walk_count, and where the static tables
// serve, the walk with the tables too. long_only keeps to the longest lengths and one thread
// count, for slow platforms.
std::int64_t check_long_counts(bool long_only)
{
    Random random{20261213};
    auto next = [&random] { return next_random(&random); };
    BlockKernel kernels[kMostKernels];
    const int kernel_count = block_kernels_for(platform::processor_features(), kernels);
    std::vector<int> lengths{12'501, 200'000, 1'000'000};
    if (!long_only) {
        // One block of 2,048 digits is the unit; groups hold 4, 8 or 16 of them.
        lengths = {1'000,  12'500, 12'501, 16'383, 16'384, 16'385, 24'575, 24'576,  24'577,
                   32'767, 32'768, 32'769, 50'000, 65'535, 65'536, 65'537, 200'000, 1'000'000};
    }
    std::int64_t checked = 0;
    // Random digits at every length; F or 0 with a few others, halves of F and 0, and F with
    // another digit now and then at the shorter ones.
    constexpr int kKinds[] = {0, 2, 4, 6, 8, 10};
    for (int form = 0; form < std::ssize(kKinds) * std::ssize(lengths); ++form) {
        const int len = lengths[static_cast<std::size_t>(form % std::ssize(lengths))];
        const int kind = kKinds[form / std::ssize(lengths)];
        if (kind != 0 && len > 200'000)
            continue;
        std::string digits(static_cast<std::size_t>(len), '0');
        if (kind == 0) {
            std::generate(digits.begin(), digits.end(), [&next] {
                return (next() % 2 != 0 ? "0123456789ABCDEF" : "0123456789abcdef")[next() % 16];
            });
        } else {
            digits = digits_of_kind(kind, len, &random);
        }
        const int nbits = 4 * len;
        const std::string text = bits_of(digits);
        const auto ones = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '1'));
        const std::vector<std::uint64_t> inv = inverses(nbits);
        std::string written(4 * digits.size() + 1, '\0');
        if (choose_kernels(platform::processor_features())
                    .to_bits(digits.data(), len, written.data()) != ones ||
            written.compare(0, text.size(), text) != 0)
            report("bits of the digits", len, 0, 0, 0);
        for (const std::int64_t k :
             {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, std::int64_t{3},
              std::int64_t{40}, ones / 2, ones - 1, ones, ones + 1, std::int64_t{nbits / 2},
              static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(nbits)),
              std::int64_t{nbits - 40}, std::int64_t{nbits - 3}, std::int64_t{nbits - 1},
              std::int64_t{nbits}, std::int64_t{nbits + 1}}) {
            const std::int64_t want = walk_count(text, k, inv);
            const std::int64_t got = count_popcount_upto_digits(digits.data(), len, ones, k);
            if (got != want)
                report("count from the digits", len, k, got, want);
            if (len <= kStaticHexDigits) {
                const std::int64_t with_tables = count_popcount_upto(text.data(), nbits, k);
                if (with_tables != want)
                    report("count with the tables", len, k, with_tables, want);
            }
            for (int i = 0; i < kernel_count; ++i) {
                for (int threads = long_only ? 2 : 1; threads <= (long_only ? 2 : 3); ++threads) {
                    const std::int64_t by_blocks =
                        count_popcount_upto_blocks(digits.data(), len, k, kernels[i], threads);
                    if (by_blocks != want)
                        report((std::string("count by blocks, ") + kernels[i].name).c_str(), len, k,
                               by_blocks, want);
                }
            }
            ++checked;
        }
    }
    return checked;
}

} // namespace

int main(int argc, char** argv)
{
    // --long: the long digit strings alone, for platforms that run this under emulation.
    const bool long_only = argc == 2 && std::string(argv[1]) == "--long";
    if (argc > 2 || (argc == 2 && !long_only)) {
        std::fprintf(stderr, "usage: verify_count [--long]\n");
        return 2;
    }
    const auto begin = std::chrono::steady_clock::now();
    const std::int64_t counts = long_only ? 0 : check_counts();
    const std::int64_t pascal = long_only ? 0 : check_pascal();
    const std::int64_t row = long_only ? 0 : check_last_row();
    const std::int64_t terms = long_only ? 0 : check_terms();
    const std::int64_t long_counts = check_long_counts(long_only);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf(
        "count: %" PRId64 " pairs (N below 2^20, k 0..21), each by both walks and by "
        "terms, %" PRId64 " by terms (N of 1 to 24 digits, every k), and %" PRId64
        " for N of %s to 1000000 digits, each also by blocks; binomial: %" PRId64
        " entries (n <= 2000) and %" PRId64 " of row 50000; %.1f s, %" PRId64 " mismatches\n",
        counts, terms, long_counts, long_only ? "12501" : "1000", pascal, row, seconds, failures);
    return failures == 0 && long_counts > 0 ? 0 : 1;
}
