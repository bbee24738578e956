// Checks the count and the binomial coefficients it rests on, exhaustively where that is cheap:
//  - every N below 2^20 (five hexadecimal digits) and every k from 0 to 21 against a direct
//    count of one-bits;
//  - every binomial(n, r) for n <= 2,000 against Pascal's triangle;
//  - the whole row n = 50,000 against C(n, r + 1) = C(n, r) (n - r) / (r + 1), with inverses
//    from the extended Euclidean algorithm.
// Exit status 0 when nothing differed, 1 otherwise.
#include "combinatorics.h"
#include "popcount_upto.h"

#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdio>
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
        hex_to_bits(digits, kDigits);
        for (int k = 0; k <= kMaxK; ++k, ++checked) {
            const std::int64_t got = count_popcount_upto(4 * kDigits, k);
            if (got != running[static_cast<std::size_t>(k)])
                report("count", n, k, got, running[static_cast<std::size_t>(k)]);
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

} // namespace

int main()
{
    const auto begin = std::chrono::steady_clock::now();
    build_factorial_tables();
    const std::int64_t counts = check_counts();
    const std::int64_t pascal = check_pascal();
    const std::int64_t row = check_last_row();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("count: %" PRId64 " pairs (N below 2^20, k 0..21); binomial: %" PRId64
                " entries (n <= 2000) and %" PRId64 " of row 50000; %.1f s, %" PRId64
                " mismatches\n",
                counts, pascal, row, seconds, failures);
    return failures == 0 ? 0 : 1;
}
