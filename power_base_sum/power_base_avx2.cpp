// The search with AVX2, eight values at a time: the residue sieve by multiplication and a
// gather; then, for what it lets through, the table of powers. One or two values let through
// (random input) are looked up alone with plain loads, and values below 16 beside them (input
// of short numbers) answered from a table in a register; more (input of powers) by gathers of
// both slots of all eight at once, with no branch between them. The answers are the portable
// search's: the same tables, the same two slots, and the same rule for the values below 16.
#include "power_base.h"
#include "power_tables.h"

#include <bit>
#include <immintrin.h>

namespace {

// y mod 3465 = y - 3465 * floor(y * m / 2^43) with m = ceil(2^43 / 3465) = 0x974F4669, exact
// for every y < 2^32 (m exceeds 2^43 / 3465 by about 0.24, less than the 2^43 / (3465 * 2^32)
// that the quotient can bear).
constexpr std::uint32_t kResidueMagic = 0x974F4669;
constexpr int kResidueShift = 43;
static_assert(kResidueMagic ==
              ((std::uint64_t{1} << kResidueShift) + kOddModulus - 1) / kOddModulus);

// Bit i set where lane i of the residue table marks x's residue; the sign is not looked at.
[[gnu::target("avx2")]] unsigned marked_lanes(__m256i x)
{
    const __m256i magic = _mm256_set1_epi64x(kResidueMagic);
    const __m256i modulus = _mm256_set1_epi64x(kOddModulus);
    const __m256i bit_index = _mm256_set1_epi64x(63);
    const auto* table = reinterpret_cast<const long long*>(kPowerResidues.word);
    // Lanes 0, 2, 4, 6 and lanes 1, 3, 5, 7, each value in a 64-bit lane of its own.
    const __m256i even = _mm256_and_si256(x, _mm256_set1_epi64x(0xFFFF'FFFF));
    const __m256i odd = _mm256_srli_epi64(x, 32);
    const __m256i even_residue = _mm256_sub_epi64(
        even,
        _mm256_mul_epu32(_mm256_srli_epi64(_mm256_mul_epu32(even, magic), kResidueShift), modulus));
    const __m256i odd_residue = _mm256_sub_epi64(
        odd,
        _mm256_mul_epu32(_mm256_srli_epi64(_mm256_mul_epu32(odd, magic), kResidueShift), modulus));
    const __m256i even_bits = _mm256_srlv_epi64(_mm256_i64gather_epi64(table, even_residue, 8),
                                                _mm256_and_si256(even, bit_index));
    const __m256i odd_bits = _mm256_srlv_epi64(_mm256_i64gather_epi64(table, odd_residue, 8),
                                               _mm256_and_si256(odd, bit_index));
    // Bit 0 of each word back in the 32-bit lane of its value, moved to the lane's top.
    const __m256i marked =
        _mm256_or_si256(_mm256_slli_epi64(even_bits, 31), _mm256_slli_epi64(odd_bits, 63));
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(marked)));
}

// The values below 16, each answered by one byte of a table in a register: a power by how
// much its base lies below it (0 and 1 are their own bases), any other value by kSmallOther.
// The byte for 0 is 0, so that a shuffle by a value below 16, whose three upper bytes are 0,
// gives the byte in the low byte of its lane and zeros above it.
constexpr int kSmallValues = 16;
constexpr std::uint8_t kSmallOther = 0x80;
struct SmallAnswers {
    std::uint8_t byte[kSmallValues];
};

constexpr SmallAnswers small_answers()
{
    SmallAnswers a{};
    for (int x = 2; x < kSmallValues; ++x)
        a.byte[x] = kSmallOther;
    for (std::uint64_t q = 2; q <= kMaxExponent; ++q) // a larger exponent answers last
        for_each_power(q, [&a](std::uint64_t power, std::uint64_t c) {
            if (power < kSmallValues)
                a.byte[power] = static_cast<std::uint8_t>(power - c);
        });
    return a;
}
constexpr SmallAnswers kSmallAnswers = small_answers();
static_assert(kSmallAnswers.byte[0] == 0 && kSmallAnswers.byte[8] == 8 - 2 &&
              kSmallAnswers.byte[9] == 9 - 3 && kSmallAnswers.byte[7] == kSmallOther);

// The lanes of x that hold a value below 16 (all ones there), and a value's answer in them:
// *own is x with those lanes answered, *others one bit set for each of them that holds no
// power. Domain: small is the lanes of x below 16.
[[gnu::target("avx2")]] void answer_small(__m256i x, __m256i small, __m256i* own, unsigned* others)
{
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSmallAnswers.byte));
    const __m256i answer =
        _mm256_and_si256(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(table), x), small);
    *own = _mm256_sub_epi32(x, _mm256_and_si256(answer, _mm256_set1_epi32(kSmallOther - 1)));
    *others = static_cast<unsigned>(_mm256_movemask_epi8(answer));
}

// All ones in lane i where bit i of mask is set.
[[gnu::target("avx2")]] __m256i lane_mask(unsigned mask)
{
    const __m256i lane_bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(mask)), lane_bit),
                              lane_bit);
}

// The slots of the eight values of x by the hash with this multiplier.
[[gnu::target("avx2")]] __m256i slots_of(__m256i x, std::uint32_t multiplier)
{
    return _mm256_srli_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(static_cast<int>(multiplier))),
                             32 - kSlotBits);
}

// Bit i set where the 32-bit lane i of v has its top bit set.
[[gnu::target("avx2")]] unsigned lane_signs(__m256i v)
{
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
}

// The sum of the eight lanes, each widened with its sign.
[[gnu::target("avx2")]] __m256i widened_sum(__m256i sums, __m256i v)
{
    sums = _mm256_add_epi64(sums, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)));
    return _mm256_add_epi64(sums, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)));
}

// Adds x's answer from the table of powers to *total: its base, or x itself, counted.
// Domain: x >= 0.
inline void add_looked_up(std::int32_t x, PowerSum* total)
{
    const std::int32_t base = look_up_power(static_cast<std::uint32_t>(x));
    if (base != kNoPower) {
        total->sum += base;
    } else {
        total->sum += x;
        ++total->nonpowers;
    }
}

} // namespace

[[gnu::target("avx2")]] PowerSum sum_of_power_bases_avx2(const std::int32_t* values,
                                                         std::int32_t count)
{
    const auto* keys = reinterpret_cast<const int*>(kPowerTable.key);
    const auto* bases = reinterpret_cast<const int*>(kPowerTable.base);
    __m256i sums = _mm256_setzero_si256();
    PowerSum rest{0, 0};
    const std::int32_t eights = count - count % 8;
    for (std::int32_t i = 0; i < eights; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        // Negative values and unmarked residues: no powers, adding themselves.
        const unsigned passed = marked_lanes(x) & ~lane_signs(x) & 0xFF;
        if (passed == 0) {
            rest.nonpowers += 8;
            sums = widened_sum(sums, x);
            continue;
        }
        // One or two values above 15 may be powers: those alone; values below 16 answered from
        // their table; the others adding themselves.
        const __m256i small = _mm256_cmpeq_epi32(_mm256_srli_epi32(x, 4), _mm256_setzero_si256());
        const unsigned small_lanes = lane_signs(small);
        const unsigned looked_up = passed & ~small_lanes;
        if (std::popcount(looked_up) <= 2) {
            __m256i own = x;
            unsigned small_others = 0;
            if (small_lanes != 0)
                answer_small(x, small, &own, &small_others);
            rest.nonpowers += 8 - std::popcount(looked_up) - std::popcount(small_lanes) +
                              std::popcount(small_others);
            sums = widened_sum(sums, _mm256_andnot_si256(lane_mask(looked_up), own));
            for (unsigned left = looked_up; left != 0; left &= left - 1)
                add_looked_up(values[i + std::countr_zero(left)], &rest);
            continue;
        }
        // More: both slots of each value that passed, read at once (the others read as empty,
        // and no value that passed is negative, so none is taken for the empty key), then the
        // bases of those found; each lane's result is its base where found, else the value
        // itself, counted. A base is a 4-byte load at a 2-byte entry, cut to its low half.
        const __m256i looking = lane_mask(passed);
        const __m256i empty_key = _mm256_set1_epi32(-1); // kEmptySlot
        const __m256i home = slots_of(x, kHashMultiplier);
        const __m256i second = slots_of(x, kSecondMultiplier);
        const __m256i at_home = _mm256_and_si256(
            _mm256_cmpeq_epi32(_mm256_mask_i32gather_epi32(empty_key, keys, home, looking, 4), x),
            looking);
        const __m256i there = _mm256_and_si256(
            _mm256_cmpeq_epi32(_mm256_mask_i32gather_epi32(empty_key, keys, second, looking, 4), x),
            looking);
        const __m256i found = _mm256_or_si256(at_home, there);
        const __m256i where = _mm256_blendv_epi8(second, home, at_home);
        const __m256i base = _mm256_and_si256(
            _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), bases, where, found, 2),
            _mm256_set1_epi32(0xFFFF));
        sums = widened_sum(sums, _mm256_blendv_epi8(x, base, found));
        rest.nonpowers += 8 - std::popcount(lane_signs(found));
    }
    // The values after the last eight.
    for (std::int32_t i = eights; i < count; ++i)
        rest.sum += smallest_power_base(values[i], &rest.nonpowers);
    std::int64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), sums);
    return {lanes[0] + lanes[1] + lanes[2] + lanes[3] + rest.sum, rest.nonpowers};
}
