// The search's AVX-512 path: sixteen values at a time, the steps of the AVX2 path
// (power_base_x86.cpp) in wider vectors and with masks for lanes: two residue sieves, each by
// multiplication and a gather; for the values that both let through, a gather of their home
// slots in the table of powers, then one of their second slots for those not found at home,
// then one of the bases of those found.
#include "power_base.h"
#include "power_sieves_x86.h"
#include "power_tables.h"

#include <bit>
#include <immintrin.h>
#include <iterator>
#include <numeric>

// g++ 12 warns of the undefined first operand that its own AVX-512 intrinsics pass inside.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// Bit i set where lane i of the residue table marks x's residue; the sign is not looked at.
[[gnu::target("avx512f")]] __mmask16 marked_lanes(__m512i x)
{
    const __m512i magic = _mm512_set1_epi64(kResidueMagic);
    const __m512i modulus = _mm512_set1_epi64(kOddModulus);
    const __m512i bit_index = _mm512_set1_epi64(63);
    const auto* table = reinterpret_cast<const long long*>(kPowerResidues.word);
    // The even lanes and the odd lanes, each value in a 64-bit lane of its own.
    const __m512i even = _mm512_and_si512(x, _mm512_set1_epi64(0xFFFF'FFFF));
    const __m512i odd = _mm512_srli_epi64(x, 32);
    const __m512i even_residue = _mm512_sub_epi64(
        even,
        _mm512_mul_epu32(_mm512_srli_epi64(_mm512_mul_epu32(even, magic), kResidueShift), modulus));
    const __m512i odd_residue = _mm512_sub_epi64(
        odd,
        _mm512_mul_epu32(_mm512_srli_epi64(_mm512_mul_epu32(odd, magic), kResidueShift), modulus));
    const __m512i even_bits = _mm512_srlv_epi64(_mm512_i64gather_epi64(even_residue, table, 8),
                                                _mm512_and_si512(even, bit_index));
    const __m512i odd_bits = _mm512_srlv_epi64(_mm512_i64gather_epi64(odd_residue, table, 8),
                                               _mm512_and_si512(odd, bit_index));
    // Bit 0 of each word back in the 32-bit lane of its value, moved to the lane's top.
    const __m512i marked =
        _mm512_or_si512(_mm512_slli_epi64(even_bits, 31), _mm512_slli_epi64(odd_bits, 63));
    return _mm512_cmplt_epi32_mask(marked, _mm512_setzero_si512());
}

// y mod 96,577 in each 64-bit lane that holds a value y < 2^32.
[[gnu::target("avx512f")]] __m512i second_residue(__m512i y)
{
    const __m512i quotient =
        _mm512_srli_epi64(_mm512_mul_epu32(y, _mm512_set1_epi64(kSecondMagic)), kSecondShift);
    return _mm512_sub_epi64(y, _mm512_mul_epu32(quotient, _mm512_set1_epi64(kSecondModulus)));
}

// The lanes of passing that pass the second sieve; the others read nothing.
[[gnu::target("avx512f")]] __mmask16 second_marked_lanes(__m512i x, __mmask16 passing)
{
    const __m512i even = second_residue(_mm512_and_si512(x, _mm512_set1_epi64(0xFFFF'FFFF)));
    const __m512i odd = second_residue(_mm512_srli_epi64(x, 32));
    const __m512i residue = _mm512_or_si512(even, _mm512_slli_epi64(odd, 32));
    const __m512i word = _mm512_mask_i32gather_epi32(
        _mm512_setzero_si512(), passing, _mm512_srli_epi32(residue, 5), kSecondResidues.word, 4);
    const __m512i bit = _mm512_srlv_epi32(word, _mm512_and_si512(residue, _mm512_set1_epi32(31)));
    return _mm512_mask_test_epi32_mask(passing, bit, _mm512_set1_epi32(1));
}

// The slots of the sixteen values of x by the hash with this multiplier.
[[gnu::target("avx512f")]] __m512i slots_of(__m512i x, std::uint32_t multiplier)
{
    return _mm512_srli_epi32(_mm512_mullo_epi32(x, _mm512_set1_epi32(static_cast<int>(multiplier))),
                             32 - kSlotBits);
}

// The sum of the sixteen lanes, each widened with its sign.
[[gnu::target("avx512f")]] __m512i widened_sum(__m512i sums, __m512i v)
{
    sums = _mm512_add_epi64(sums, _mm512_cvtepi32_epi64(_mm512_castsi512_si256(v)));
    return _mm512_add_epi64(sums,
                            _mm512_cvtepi32_epi64(_mm512_maskz_extracti64x4_epi64(0xFF, v, 1)));
}

} // namespace

[[gnu::target("avx512f")]] PowerSum sum_of_power_bases_avx512(const std::int32_t* values,
                                                              std::int32_t count)
{
    const __m512i empty_key = _mm512_set1_epi32(-1); // kEmptySlot
    const __m512i zero = _mm512_setzero_si512();
    __m512i sums = zero;
    std::int64_t rest_sum = 0;
    std::int32_t counted = 0;
    const std::int32_t sixteens = count - count % 16;
    for (std::int32_t i = 0; i < sixteens; i += 16) {
        const __m512i x = _mm512_loadu_si512(values + i);
        // Negative values and unmarked residues: no powers, counted, adding themselves.
        __mmask16 passed = _mm512_mask_cmpge_epi32_mask(marked_lanes(x), x, zero);
        if (passed != 0)
            passed = second_marked_lanes(x, passed);
        if (passed == 0) {
            counted += 16;
            sums = widened_sum(sums, x);
            continue;
        }
        // Only the lanes that passed touch the table (a masked gather reads nothing for the
        // others): it is too large for the nearest caches.
        const __m512i home = slots_of(x, kHashMultiplier);
        const __mmask16 at_home = _mm512_mask_cmpeq_epi32_mask(
            passed, _mm512_mask_i32gather_epi32(empty_key, passed, home, kPowerTable.key, 4), x);
        __mmask16 found = at_home;
        __m512i where = home;
        if (const __mmask16 further = passed & ~at_home; further != 0) {
            const __m512i second = slots_of(x, kSecondMultiplier);
            const __mmask16 there = _mm512_mask_cmpeq_epi32_mask(
                further,
                _mm512_mask_i32gather_epi32(empty_key, further, second, kPowerTable.key, 4), x);
            found |= there;
            where = _mm512_mask_blend_epi32(there, where, second);
        }
        // Each lane's result: its base where found (a 4-byte load at a 2-byte entry, cut to
        // its low half), else the value itself, counted.
        const __m512i base =
            _mm512_and_si512(_mm512_mask_i32gather_epi32(zero, found, where, kPowerTable.base, 2),
                             _mm512_set1_epi32(0xFFFF));
        sums = widened_sum(sums, _mm512_mask_blend_epi32(found, x, base));
        counted += 16 - std::popcount(static_cast<unsigned>(found));
    }
    // The values after the last sixteen, one at a time.
    for (std::int32_t i = sixteens; i < count; ++i) {
        const std::int32_t base = power_base_of(values[i]);
        if (base != kNoPower) {
            rest_sum += base;
        } else {
            rest_sum += values[i];
            ++counted;
        }
    }
    std::int64_t lanes[8];
    _mm512_storeu_si512(lanes, sums);
    return {std::accumulate(std::begin(lanes), std::end(lanes), rest_sum), counted};
}
