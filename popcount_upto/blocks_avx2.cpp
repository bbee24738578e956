// Four blocks in the four 64-bit lanes of AVX2 registers, each lane the portable chain step
// for step (see blocks.cpp), so that every map is the same.
#include "blocks.h"

#include <immintrin.h>

#include <cstring>

namespace {

// mont on each lane: the low 32 bits of each 64-bit lane hold the residues.
[[gnu::target("avx2")]] inline __m256i mont4(__m256i x, __m256i y)
{
    const __m256i xy = _mm256_mul_epu32(x, y);
    const __m256i q = _mm256_mul_epu32(xy, _mm256_set1_epi64x(kModulusNegInverse));
    const __m256i qp = _mm256_mul_epu32(q, _mm256_set1_epi64x(kModulus));
    return _mm256_srli_epi64(_mm256_add_epi64(xy, qp), 32);
}

// The values of the eight digits of each lane that end at low - w * digits - d, one byte
// each, the least significant digit in the highest byte: nibble of each character, as
// (c + 9) & 15 for the codes above '9' up to 127 and c & 15 for the others.
[[gnu::target("avx2")]] inline __m256i eight_digits(const char* low, int digits, int d)
{
    std::uint64_t word[4];
    for (int w = 0; w < 4; ++w)
        std::memcpy(&word[w], low - (w * digits + d + 7), 8);
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(word));
    const __m256i letters = _mm256_cmpgt_epi8(c, _mm256_set1_epi8('9'));
    return _mm256_and_si256(_mm256_add_epi8(c, _mm256_and_si256(letters, _mm256_set1_epi8(9))),
                            _mm256_set1_epi8(15));
}

// One field of the four starts.
[[gnu::target("avx2")]] inline __m256i lanes_of(const BlockStart* start,
                                                std::uint64_t BlockStart::*field)
{
    std::uint64_t v[4];
    for (int w = 0; w < 4; ++w)
        v[w] = start[w].*field;
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
}

} // namespace

[[gnu::target("avx2")]] void map_blocks_avx2(const char* low, int digits, const BlockStart* start,
                                             BlockMap* map)
{
    const __m256i one = _mm256_set1_epi64x(1);
    __m256i r = lanes_of(start, &BlockStart::r);
    __m256i z = lanes_of(start, &BlockStart::z);
    __m256i t1 = _mm256_add_epi64(lanes_of(start, &BlockStart::t), one);
    __m256i a = one;
    __m256i b = _mm256_setzero_si256();
    __m256i f = one;
    for (int d = 0; d < digits; d += 8) {
        const __m256i word = eight_digits(low, digits, d);
#pragma GCC unroll 32
        for (int i = 0; i < 32; ++i) {
            // Digit d + i / 4 from the lane's end, bit i % 4 of it.
            const __m256i bit = _mm256_set1_epi64x(std::int64_t{1} << (8 * (7 - i / 4) + i % 4));
            const __m256i is_one = _mm256_cmpeq_epi64(_mm256_and_si256(word, bit), bit);
            r = _mm256_sub_epi64(r, is_one);
            z = _mm256_add_epi64(z, _mm256_andnot_si256(is_one, one));
            const __m256i factor = _mm256_blendv_epi8(z, r, is_one);
            const __m256i added = _mm256_and_si256(mont4(z, f), is_one);
            a = mont4(a, factor);
            b = _mm256_add_epi64(mont4(b, factor), added);
            f = mont4(f, t1);
            t1 = _mm256_add_epi64(t1, one);
        }
    }
    std::uint64_t out[3][4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[0]), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[1]), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[2]), f);
    for (int w = 0; w < 4; ++w)
        map[w] = {out[0][w], out[1][w], out[2][w]};
}
