// Everything of popcount_upto in AVX-512: the block kernel, 32 blocks in the eight 64-bit lanes
// of four registers (block_lanes.h), and the one-bits of the digits, with F, and BW for the
// digits.
#include "blocks.h"
#include "digits.h"

#include <immintrin.h>

#include <cstring>
#include <iterator>
#include <numeric>

// g++ 12 warns of the undefined first operand that its own AVX-512 intrinsics pass inside.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

#define BLOCK_LANES_TARGET [[gnu::target("avx512f,avx512bw")]]
constexpr int kLanes = 8;
constexpr int kSets = kAvx512Blocks / kLanes; // the most that 32 registers hold
using Lanes = __m512i;
using Mask = __mmask8;

BLOCK_LANES_TARGET inline Lanes splat(std::uint64_t v)
{
    return _mm512_set1_epi64(static_cast<long long>(v));
}

BLOCK_LANES_TARGET inline Lanes add(Lanes x, Lanes y)
{
    return _mm512_add_epi64(x, y);
}

BLOCK_LANES_TARGET inline Lanes product(Lanes x, Lanes y)
{
    return _mm512_mul_epu32(x, y);
}

BLOCK_LANES_TARGET inline Lanes high_half(Lanes x)
{
    return _mm512_srli_epi64(x, 32);
}

// nibble of each of 64 characters, as (c + 9) & 15 for the codes above '9' up to 127 and
// c & 15 for the others.
BLOCK_LANES_TARGET inline __m512i nibbles(__m512i c)
{
    const __mmask64 letters = _mm512_cmpgt_epi8_mask(c, _mm512_set1_epi8('9'));
    return _mm512_and_si512(_mm512_mask_add_epi8(c, letters, c, _mm512_set1_epi8(9)),
                            _mm512_set1_epi8(15));
}

BLOCK_LANES_TARGET inline Lanes eight_digits(const char* low, int digits, int d)
{
    std::uint64_t word[kLanes];
    for (int w = 0; w < kLanes; ++w)
        std::memcpy(&word[w], low - (w * digits + d + 7), 8);
    return nibbles(_mm512_loadu_si512(word));
}

BLOCK_LANES_TARGET inline Lanes lanes_of(const BlockStart* start, std::uint32_t BlockStart::*field)
{
    std::uint64_t v[kLanes];
    for (int w = 0; w < kLanes; ++w)
        v[w] = start[w].*field;
    return _mm512_loadu_si512(v);
}

BLOCK_LANES_TARGET inline Mask bit_set(Lanes word, std::uint64_t bit)
{
    return _mm512_test_epi64_mask(word, splat(bit));
}

BLOCK_LANES_TARGET inline Lanes plus_one_where(Lanes v, Mask m)
{
    return _mm512_mask_add_epi64(v, m, v, splat(1));
}

BLOCK_LANES_TARGET inline Lanes plus_one_where_not(Lanes v, Mask m)
{
    return _mm512_mask_add_epi64(v, static_cast<Mask>(~m), v, splat(1));
}

BLOCK_LANES_TARGET inline Lanes select(Mask m, Lanes if_set, Lanes if_not)
{
    return _mm512_mask_blend_epi64(m, if_not, if_set);
}

BLOCK_LANES_TARGET inline Lanes plus_where(Lanes x, Mask m, Lanes y)
{
    return _mm512_mask_add_epi64(x, m, x, y);
}

BLOCK_LANES_TARGET inline void store(std::uint64_t* out, Lanes v)
{
    _mm512_storeu_si512(out, v);
}

#include "block_lanes.h"

} // namespace

[[gnu::target("avx512f,avx512bw")]] std::int64_t ones_of_digits_avx512(const char* digits, int len)
{
    // The one-bits of each nibble, in each 16 bytes of the register.
    const __m512i ones_of_nibble =
        _mm512_set4_epi32(0x04030302, 0x03020201, 0x03020201, 0x02010100);
    std::int64_t ones = 0;
    int j = 0;
    while (len - j >= 64) {
        // Up to 63 steps of at most 4 a byte, then the bytes summed: no byte overflows.
        __m512i counts = _mm512_setzero_si512();
        for (int step = 0; step < 63 && len - j >= 64; ++step, j += 64)
            counts = _mm512_add_epi8(
                counts,
                _mm512_shuffle_epi8(ones_of_nibble, nibbles(_mm512_loadu_si512(digits + j))));
        std::int64_t sums[8];
        _mm512_storeu_si512(sums, _mm512_sad_epu8(counts, _mm512_setzero_si512()));
        ones = std::accumulate(std::begin(sums), std::end(sums), ones);
    }
    return ones + ones_of_digits(digits + j, len - j);
}

[[gnu::target("avx512f,avx512bw")]] void map_blocks_avx512(const char* low, int digits,
                                                           const BlockStart* start, BlockMap* map)
{
    map_lanes(low, digits, start, map);
}
