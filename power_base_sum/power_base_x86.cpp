// The search's x86-64 vector path: eight values at a time with AVX2. Two residue sieves, each
// by multiplication and a gather; for the values that both let through, a gather of their
// home slots in the table of powers, then one of their second slots for those not found at
// home, then one of the bases of those found: the same few steps for any eight values.
#include "power_base.h"
#include "power_sieves_x86.h"
#include "power_tables.h"

#include <bit>
#include <immintrin.h>

namespace {

// The second sieve's residues: every square residue modulo 96,577 (a square modulo each prime
// factor) and the residue of each c^q for an odd prime q, as in the first sieve.
constexpr SecondResidues second_residue_table()
{
    SecondResidues table{};
    auto mark = [&table](std::uint64_t residue) {
        table.word[residue / 32] |= std::uint32_t{1} << (residue % 32);
    };
    for (std::uint64_t s = 0; s < kSecondModulus; ++s)
        mark(s * s % kSecondModulus);
    for_each_odd_prime_power([&mark](std::uint64_t power) { mark(power % kSecondModulus); });
    return table;
}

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

// y mod 96,577 in each 64-bit lane that holds a value y < 2^32.
[[gnu::target("avx2")]] __m256i second_residue(__m256i y)
{
    const __m256i quotient =
        _mm256_srli_epi64(_mm256_mul_epu32(y, _mm256_set1_epi64x(kSecondMagic)), kSecondShift);
    return _mm256_sub_epi64(y, _mm256_mul_epu32(quotient, _mm256_set1_epi64x(kSecondModulus)));
}

// Bit i set where lane i passes the second sieve, for the lanes that passing marks (all ones);
// the others read nothing.
[[gnu::target("avx2")]] unsigned second_marked_lanes(__m256i x, __m256i passing)
{
    // The residues of lanes 0, 2, 4, 6 and of lanes 1, 3, 5, 7, back in their 32-bit lanes.
    const __m256i even = second_residue(_mm256_and_si256(x, _mm256_set1_epi64x(0xFFFF'FFFF)));
    const __m256i odd = second_residue(_mm256_srli_epi64(x, 32));
    const __m256i residue = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
    const auto* words = reinterpret_cast<const int*>(kSecondResidues.word);
    const __m256i word = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), words,
                                                     _mm256_srli_epi32(residue, 5), passing, 4);
    const __m256i bit = _mm256_srlv_epi32(word, _mm256_and_si256(residue, _mm256_set1_epi32(31)));
    return static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(bit, 31))));
}

// The slots of the eight values of x by the hash with this multiplier.
[[gnu::target("avx2")]] __m256i slots_of(__m256i x, std::uint32_t multiplier)
{
    return _mm256_srli_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(static_cast<int>(multiplier))),
                             32 - kSlotBits);
}

// All ones in lane i where bit i of mask is set.
[[gnu::target("avx2")]] __m256i lane_mask(unsigned mask)
{
    const __m256i lane_bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(mask)), lane_bit),
                              lane_bit);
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

} // namespace

constexpr SecondResidues kSecondResidues = second_residue_table();

[[gnu::target("avx2")]] PowerSum sum_of_power_bases_avx2(const std::int32_t* values,
                                                         std::int32_t count)
{
    const auto* keys = reinterpret_cast<const int*>(kPowerTable.key);
    const auto* bases = reinterpret_cast<const int*>(kPowerTable.base);
    __m256i sums = _mm256_setzero_si256();
    std::int64_t rest_sum = 0;
    std::int32_t counted = 0;
    const std::int32_t eights = count - count % 8;
    for (std::int32_t i = 0; i < eights; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        // Negative values and unmarked residues: no powers, counted, adding themselves.
        unsigned passed = marked_lanes(x) & ~lane_signs(x) & 0xFF;
        if (passed != 0)
            passed &= second_marked_lanes(x, lane_mask(passed));
        if (passed == 0) {
            counted += 8;
            sums = widened_sum(sums, x);
            continue;
        }
        // Only the lanes that passed touch the table (a masked gather reads nothing for the
        // others): it is too large for the nearest caches. The others read as empty; no lane
        // that passed is negative, so none is taken for the empty key.
        const __m256i home = slots_of(x, kHashMultiplier);
        const __m256i empty_key = _mm256_set1_epi32(-1); // kEmptySlot
        const __m256i at_home = _mm256_and_si256(
            _mm256_cmpeq_epi32(
                _mm256_mask_i32gather_epi32(empty_key, keys, home, lane_mask(passed), 4), x),
            lane_mask(passed));
        const unsigned home_hits = lane_signs(at_home);
        __m256i found = at_home;
        __m256i where = home;
        if (const unsigned further = passed & ~home_hits; further != 0) {
            const __m256i second = slots_of(x, kSecondMultiplier);
            const __m256i looking = lane_mask(further);
            const __m256i there = _mm256_and_si256(
                _mm256_cmpeq_epi32(_mm256_mask_i32gather_epi32(empty_key, keys, second, looking, 4),
                                   x),
                looking);
            found = _mm256_or_si256(found, there);
            where = _mm256_blendv_epi8(where, second, there);
        }
        // Each lane's result: its base where found (a 4-byte load at a 2-byte entry, cut to
        // its low half), else the value itself, counted.
        const __m256i base = _mm256_and_si256(
            _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), bases, where, found, 2),
            _mm256_set1_epi32(0xFFFF));
        sums = widened_sum(sums, _mm256_blendv_epi8(x, base, found));
        counted += 8 - std::popcount(lane_signs(found));
    }
    // The values after the last eight, one at a time.
    for (std::int32_t i = eights; i < count; ++i) {
        const std::int32_t base = power_base_of(values[i]);
        if (base != kNoPower) {
            rest_sum += base;
        } else {
            rest_sum += values[i];
            ++counted;
        }
    }
    std::int64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), sums);
    return {lanes[0] + lanes[1] + lanes[2] + lanes[3] + rest_sum, counted};
}
