#include "power_base.h"

#include <algorithm>
#include <bit>
#include <cmath>
#ifdef POWER_BASE_SUM_VECTOR
#include <immintrin.h>
#endif

std::int32_t nonpowers = 0;

namespace {

// The search's one test, as it always was: the floating p-th root of x, lifted by kRootBias
// and truncated, raised back with pow; the base when that power lies within kPowerTolerance
// of x, otherwise -1. Domain: x >= 0, 2 <= p <= 29.
std::int32_t trial(std::int32_t x, int p)
{
    const double value = x;
    const double lifted = std::pow(value, 1.0 / p) + kRootBias;
    // Converting anything out of range (or NaN) to an integer is undefined: such a root fails.
    if (!(lifted > -2147483649.0 && lifted < 2147483648.0))
        return -1;
    const auto base = static_cast<std::int32_t>(lifted);
    const double back = std::pow(static_cast<double>(base), static_cast<double>(p));
    return std::fabs(back - value) < kPowerTolerance ? base : -1;
}

// Bit r is set when some integer's q-th power leaves the remainder r on division by m; b^q
// mod m depends on b mod m alone, so the bases 0 to m - 1 give every such remainder.
constexpr std::uint64_t power_residues(std::uint64_t q, std::uint64_t m)
{
    std::uint64_t mask = 0;
    for (std::uint64_t b = 0; b < m; ++b) {
        std::uint64_t power = 1;
        for (std::uint64_t i = 0; i < q; ++i)
            power = power * b % m;
        mask |= std::uint64_t{1} << power;
    }
    return mask;
}

// False when y's remainder modulo m proves that y is no q-th power. The remainder costs two
// multiplications: the low 38 bits of y * ceil(2^38 / m) hold the fractional part of y / m,
// scaled by 2^38 and exact enough for y < 2^32 and m < 2^6 (38 >= 32 + 6), and times m
// their top part is y mod m. Domain: 2 <= m < 64.
template <std::uint64_t q, std::uint64_t m> bool residue_allows(std::uint32_t y)
{
    constexpr std::uint64_t kMask = power_residues(q, m);
    constexpr int kBits = 38;
    constexpr std::uint64_t kScale = ((std::uint64_t{1} << kBits) + m - 1) / m;
    const std::uint64_t fraction = (kScale * y) & ((std::uint64_t{1} << kBits) - 1);
    return ((kMask >> ((fraction * m) >> kBits)) & 1) != 0;
}

// The integer r with r^q = y, or 0 when there is none. Domain: 3 <= q <= 29, 2 <= y < 2^31.
// Rare (most values fail the residue tests first), so kept out of the common path.
[[gnu::cold]] std::uint32_t exact_root(std::uint32_t y, int q)
{
    // Rounded, the floating root of a q-th power is its integer root; the product decides.
    const auto r =
        static_cast<std::uint32_t>(std::lround(std::pow(static_cast<double>(y), 1.0 / q)));
    std::uint64_t power = 1;
    for (int i = 0; i < q && power <= y; ++i)
        power *= r; // stays below 2^31 * 1291, far from overflow
    return power == y ? r : 0;
}

// The integer r with r^2 = y, or 0 when there is none. sqrt is correctly rounded, so a square
// below 2^53 gives its root exactly. Domain: y < 2^32.
std::uint32_t square_root(std::uint32_t y)
{
    const auto r = static_cast<std::uint32_t>(std::sqrt(y));
    return r * r == y ? r : 0;
}

// Residue tests that only a non-q-th power fails, inlined into the common path.
// Domain: y < 2^32.
[[gnu::always_inline]] inline bool may_be_cube(std::uint32_t y)
{
    return residue_allows<3, 63>(y) && residue_allows<3, 37>(y) && residue_allows<3, 19>(y);
}
[[gnu::always_inline]] inline bool may_be_fifth_power(std::uint32_t y)
{
    return residue_allows<5, 25>(y) && residue_allows<5, 11>(y) && residue_allows<5, 31>(y);
}
[[gnu::always_inline]] inline bool may_be_seventh_power(std::uint32_t y)
{
    return residue_allows<7, 49>(y) && residue_allows<7, 29>(y) && residue_allows<7, 43>(y);
}

// A q-th power below 2^31 for a prime q >= 11 has a base of at most 7 (8^11 = 2^33); if it
// is no power of two, neither is its base, and 3^q, 5^q or 7^q divides it. Domain: y < 2^32.
bool may_be_high_power(std::uint32_t y)
{
    return y % 177'147 == 0 || y % 48'828'125 == 0 || y % 1'977'326'743 == 0;
}

// The residues modulo 221,760 = 64 * 3465 (3465 = 9 * 5 * 7 * 11) that a perfect power can
// leave: bit x & 63 of word x % 3465 (the pair of remainders fixes x mod 221,760, as 64 and
// 3465 are coprime). A perfect power b^p (2 <= p <= 29) below 2^31 is a square when p is a
// power of two, and otherwise c^q for an odd prime q dividing p, with c = b^(p/q) >= 2: one
// of the 1,393 such values below 2^31. So the table marks every square residue (a square
// modulo each coprime factor, so modulo 64 and modulo 3465 alike) and the residue of each of
// those values, and an unmarked residue proves x no perfect power. About 2 % of random values
// are marked.
constexpr std::uint32_t kOddModulus = 3465;
struct PowerResidues {
    std::uint64_t word[kOddModulus];
};

constexpr PowerResidues power_residue_table()
{
    std::uint64_t squares_mod_64 = 0;
    for (std::uint64_t s = 0; s < 64; ++s)
        squares_mod_64 |= std::uint64_t{1} << (s * s % 64);
    PowerResidues table{};
    for (std::uint64_t s = 0; s < kOddModulus; ++s)
        table.word[s * s % kOddModulus] = squares_mod_64;
    for (const unsigned q : {3u, 5u, 7u, 11u, 13u, 17u, 19u, 23u, 29u}) {
        for (std::uint64_t c = 2;; ++c) {
            std::uint64_t power = 1;
            for (std::uint64_t i = 0; i < q && power < (std::uint64_t{1} << 31); ++i)
                power *= c;
            if (power >= (std::uint64_t{1} << 31))
                break;
            table.word[power % kOddModulus] |= std::uint64_t{1} << (power % 64);
        }
    }
    return table;
}

constexpr PowerResidues kPowerResidues = power_residue_table();

// False when x's residue modulo 221,760 proves it no perfect power. Domain: x < 2^32.
bool residue_may_be_power(std::uint32_t x)
{
    return ((kPowerResidues.word[x % kOddModulus] >> (x & 63)) & 1) != 0;
}

// Takes every q-th root of *y that exists, multiplying *e by q for each.
// Domain: q prime, 3 <= q <= 29; 2 <= *y < 2^31.
template <int q> void take_roots(std::uint32_t* y, int* e, bool (*may_be_power)(std::uint32_t))
{
    while (may_be_power(*y)) {
        const std::uint32_t r = exact_root(*y, q);
        if (r == 0)
            return;
        *y = r;
        *e *= q;
    }
}

// The largest e for which x is the e-th power of an integer (1 when it is no perfect power),
// found by taking exact roots for each prime in turn. Domain: 2 <= x < 2^31.
int largest_exponent(std::uint32_t x)
{
    if ((x & (x - 1)) == 0)
        return std::countr_zero(x); // x = 2^e
    int e = 1;
    for (std::uint32_t r = square_root(x); r != 0; r = square_root(x)) {
        x = r;
        e *= 2;
    }
    take_roots<3>(&x, &e, may_be_cube);
    take_roots<5>(&x, &e, may_be_fifth_power);
    take_roots<7>(&x, &e, may_be_seventh_power);
    if (may_be_high_power(x)) {
        for (const int q : {11, 13, 17, 19, 23, 29}) {
            const std::uint32_t r = exact_root(x, q);
            if (r != 0) {
                x = r;
                e *= q;
            }
        }
    }
    return e;
}

// The first trial that accepts x, or -1 when none does. x >= 2 is a p-th power exactly when
// p divides its largest exponent e, so only those trials are made, from the largest p down;
// 0 and 1 are p-th powers for every p, as if e were 0. Domain: 0 <= x < 2^31.
[[gnu::cold, gnu::noinline]] std::int32_t first_accepted_trial(std::int32_t x)
{
    const int e = x < 2 ? 0 : largest_exponent(static_cast<std::uint32_t>(x));
    for (int p = e == 0 ? kMaxExponent : std::min(e, kMaxExponent); p >= 2; --p) {
        if (e % p != 0)
            continue; // x is no p-th power, so the trial must fail
        const std::int32_t base = trial(x, p);
        if (base >= 0)
            return base;
    }
    return -1;
}

// Every value that the table lets through (0 and 1 among them): the trials that exact integer
// arithmetic cannot rule out. Out of line, so that the common path stays short.
[[gnu::noinline]] std::int32_t search_past_the_table(std::int32_t x)
{
    const std::int32_t base = first_accepted_trial(x);
    if (base >= 0)
        return base;
    ++nonpowers;
    return x;
}

// A negative x has no real root: pow gives NaN and every trial fails. Nor can any trial
// accept an x that is proven to be no perfect power: most are, by the table alone (0 and 1,
// the squares of 0 and 1, pass it).
[[gnu::always_inline]] inline std::int32_t search(std::int32_t x)
{
    // Both tests are made, without a branch between them: the sign of random input is a coin
    // that no branch predictor guesses.
    if (!((x >= 0) & residue_may_be_power(static_cast<std::uint32_t>(x)))) {
        ++nonpowers;
        return x;
    }
    return search_past_the_table(x);
}

} // namespace

std::int32_t smallest_power_base(std::int32_t x)
{
    return search(x);
}

namespace {

std::int64_t sum_of_power_bases_plain(const std::int32_t* values, std::int32_t count)
{
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i)
        sum += search(values[i]);
    return sum;
}

#ifdef POWER_BASE_SUM_VECTOR
// The table's test for eight values at once: their residues modulo 3465, the words they
// pick, the bits that x & 63 picks in them, and the signs. A value that passes (2 % of
// random ones) or is left over at the end gets the plain search; every other one is counted
// and adds itself, as search would do.
//
// y mod 3465 = y - 3465 * floor(y * m / 2^43) with m = ceil(2^43 / 3465) = 0x974F4669, exact
// for every y < 2^32 (m exceeds 2^43 / 3465 by about 0.24, less than the 2^43 / (3465 * 2^32)
// that the quotient can bear).
constexpr std::uint32_t kResidueMagic = 0x974F4669;
constexpr int kResidueShift = 43;
static_assert(kResidueMagic ==
              ((std::uint64_t{1} << kResidueShift) + kOddModulus - 1) / kOddModulus);

[[gnu::target("avx2")]] std::int64_t sum_of_power_bases_avx2(const std::int32_t* values,
                                                             std::int32_t count)
{
    const __m256i magic = _mm256_set1_epi64x(kResidueMagic);
    const __m256i modulus = _mm256_set1_epi64x(kOddModulus);
    const __m256i low_words = _mm256_set1_epi64x(0xFFFF'FFFF);
    const __m256i bit_index = _mm256_set1_epi64x(63);
    const auto* table = reinterpret_cast<const long long*>(kPowerResidues.word);
    __m256i sums = _mm256_setzero_si256();
    std::int64_t passed_sum = 0;
    std::int32_t counted = 0;
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        // Lanes 0, 2, 4, 6 and lanes 1, 3, 5, 7, each value in a 64-bit lane of its own.
        const __m256i even = _mm256_and_si256(x, low_words);
        const __m256i odd = _mm256_srli_epi64(x, 32);
        const __m256i even_residue = _mm256_sub_epi64(
            even, _mm256_mul_epu32(_mm256_srli_epi64(_mm256_mul_epu32(even, magic), kResidueShift),
                                   modulus));
        const __m256i odd_residue = _mm256_sub_epi64(
            odd, _mm256_mul_epu32(_mm256_srli_epi64(_mm256_mul_epu32(odd, magic), kResidueShift),
                                  modulus));
        const __m256i even_bits = _mm256_srlv_epi64(_mm256_i64gather_epi64(table, even_residue, 8),
                                                    _mm256_and_si256(even, bit_index));
        const __m256i odd_bits = _mm256_srlv_epi64(_mm256_i64gather_epi64(table, odd_residue, 8),
                                                   _mm256_and_si256(odd, bit_index));
        // Bit 0 of each word back in the 32-bit lane of its value, moved to the lane's top.
        const __m256i marked =
            _mm256_or_si256(_mm256_slli_epi64(even_bits, 31), _mm256_slli_epi64(odd_bits, 63));
        auto passed = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(marked)) &
                                            ~_mm256_movemask_ps(_mm256_castsi256_ps(x)));
        counted += 8 - std::popcount(passed);
        sums = _mm256_add_epi64(sums, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(x)));
        sums = _mm256_add_epi64(sums, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(x, 1)));
        for (; passed != 0; passed &= passed - 1) {
            const std::int32_t v = values[i + std::countr_zero(passed)];
            passed_sum += std::int64_t{search_past_the_table(v)} - v;
        }
    }
    nonpowers += counted;
    std::int64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), sums);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + passed_sum +
           sum_of_power_bases_plain(values + i, count - i);
}

// Asked at each batch: a load and a test, where a function-local static would need the C++
// runtime's guard for its initialisation, and so the shared C++ library at start-up.
bool have_avx2()
{
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

} // namespace

std::int64_t sum_of_power_bases(const std::int32_t* values, std::int32_t count)
{
#ifdef POWER_BASE_SUM_VECTOR
    if (have_avx2())
        return sum_of_power_bases_avx2(values, count);
#endif
    return sum_of_power_bases_plain(values, count);
}
