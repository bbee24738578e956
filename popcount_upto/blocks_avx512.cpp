// Eight blocks in the eight 64-bit lanes of AVX-512 registers (F, and BW for the digits), each lane
// the portable chain step for step (see blocks.cpp), so that every map is the same.
#include "blocks.h"

#include <immintrin.h>

#include <cstring>

// g++ 12 warns of the undefined first operand that its own AVX-512 intrinsics pass inside.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// mont on each lane: the low 32 bits of each 64-bit lane hold the residues.
[[gnu::target("avx512f,avx512bw")]] inline __m512i mont8(__m512i x, __m512i y)
{
    const __m512i xy = _mm512_mul_epu32(x, y);
    const __m512i q = _mm512_mul_epu32(xy, _mm512_set1_epi64(kModulusNegInverse));
    const __m512i qp = _mm512_mul_epu32(q, _mm512_set1_epi64(kModulus));
    return _mm512_srli_epi64(_mm512_add_epi64(xy, qp), 32);
}

// The values of the eight digits of each lane that end at low - w * digits - d, one byte
// each, the least significant digit in the highest byte: nibble of each character, as
// (c + 9) & 15 for the codes above '9' up to 127 and c & 15 for the others.
[[gnu::target("avx512f,avx512bw")]] inline __m512i eight_digits(const char* low, int digits, int d)
{
    std::uint64_t word[8];
    for (int w = 0; w < 8; ++w)
        std::memcpy(&word[w], low - (w * digits + d + 7), 8);
    const __m512i c = _mm512_loadu_si512(word);
    const __mmask64 letters = _mm512_cmpgt_epi8_mask(c, _mm512_set1_epi8('9'));
    return _mm512_and_si512(_mm512_mask_add_epi8(c, letters, c, _mm512_set1_epi8(9)),
                            _mm512_set1_epi8(15));
}

// One field of the eight starts.
[[gnu::target("avx512f,avx512bw")]] inline __m512i lanes_of(const BlockStart* start,
                                                            std::uint64_t BlockStart::*field)
{
    std::uint64_t v[8];
    for (int w = 0; w < 8; ++w)
        v[w] = start[w].*field;
    return _mm512_loadu_si512(v);
}

} // namespace

[[gnu::target("avx512f,avx512bw")]] void map_blocks_avx512(const char* low, int digits,
                                                           const BlockStart* start, BlockMap* map)
{
    const __m512i one = _mm512_set1_epi64(1);
    __m512i r = lanes_of(start, &BlockStart::r);
    __m512i z = lanes_of(start, &BlockStart::z);
    __m512i t1 = _mm512_add_epi64(lanes_of(start, &BlockStart::t), one);
    __m512i a = one;
    __m512i b = _mm512_setzero_si512();
    __m512i f = one;
    for (int d = 0; d < digits; d += 8) {
        const __m512i word = eight_digits(low, digits, d);
#pragma GCC unroll 32
        for (int i = 0; i < 32; ++i) {
            // Digit d + i / 4 from the lane's end, bit i % 4 of it.
            const __mmask8 is_one = _mm512_test_epi64_mask(
                word, _mm512_set1_epi64(std::int64_t{1} << (8 * (7 - i / 4) + i % 4)));
            r = _mm512_mask_add_epi64(r, is_one, r, one);
            z = _mm512_mask_add_epi64(z, static_cast<__mmask8>(~is_one), z, one);
            const __m512i factor = _mm512_mask_blend_epi64(is_one, z, r);
            const __m512i added = mont8(z, f);
            const __m512i carried = mont8(b, factor);
            a = mont8(a, factor);
            b = _mm512_mask_add_epi64(carried, is_one, carried, added);
            f = mont8(f, t1);
            t1 = _mm512_add_epi64(t1, one);
        }
    }
    std::uint64_t out[3][8];
    _mm512_storeu_si512(out[0], a);
    _mm512_storeu_si512(out[1], b);
    _mm512_storeu_si512(out[2], f);
    for (int w = 0; w < 8; ++w)
        map[w] = {out[0][w], out[1][w], out[2][w]};
}
