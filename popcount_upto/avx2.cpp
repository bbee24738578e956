// Everything of popcount_upto in AVX2: the bits of the digits, 32 digits a step (what is left
// over, the portable code); the weighted sums, four words a step; and the block kernel, four
// blocks in the four 64-bit lanes of a register (block_lanes.h).
#include "blocks.h"
#include "digits.h"
#include "weighted_sum.h"
#include "word.h"

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// nibble of each of 32 characters: (c + 9) & 15 for the codes from ':' to 127 (above '9' as
// signed char), c & 15 for every other code.
[[gnu::target("avx2")]] inline __m256i nibbles(__m256i c)
{
    const __m256i letters = _mm256_cmpgt_epi8(c, _mm256_set1_epi8('9'));
    return _mm256_and_si256(_mm256_add_epi8(c, _mm256_and_si256(letters, _mm256_set1_epi8(9))),
                            _mm256_set1_epi8(15));
}

// The one-bits of each of 32 nibbles, one a byte.
[[gnu::target("avx2")]] inline __m256i ones_of_nibbles(__m256i v)
{
    const __m256i ones = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, //
                                          0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    return _mm256_shuffle_epi8(ones, v);
}

} // namespace

[[gnu::target("avx2")]] std::int64_t ones_of_digits_avx2(const char* digits, int len)
{
    std::int64_t ones = 0;
    int j = 0;
    while (len - j >= 32) {
        // Up to 63 steps of at most 4 a byte, then the bytes summed: no byte overflows.
        __m256i counts = _mm256_setzero_si256();
        for (int step = 0; step < 63 && len - j >= 32; ++step, j += 32)
            counts = _mm256_add_epi8(counts, ones_of_nibbles(nibbles(_mm256_loadu_si256(
                                                 reinterpret_cast<const __m256i*>(digits + j)))));
        const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
        ones += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
    }
    return ones + ones_of_digits(digits + j, len - j);
}

[[gnu::target("avx2")]] const char* end_of_digits_avx2(const char* p, const char* end)
{
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i four = _mm256_set1_epi8(4);
    for (; end - p >= 32; p += 32) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i from_tab = _mm256_sub_epi8(c, tab); // \t to \r: 0 to 4, unsigned
        const __m256i ends =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8(' ')),
                                            _mm256_cmpeq_epi8(c, _mm256_setzero_si256())),
                            _mm256_cmpeq_epi8(_mm256_min_epu8(from_tab, four), from_tab));
        if (const auto found = static_cast<unsigned>(_mm256_movemask_epi8(ends)); found != 0)
            return p + std::countr_zero(found);
    }
    return end_of_digits(p, end);
}

[[gnu::target("avx2")]] std::int64_t hex_to_bits_avx2(const char* digits, int len, char* bits)
{
    // Each value copied to four bytes, the first four values in the low half and the next
    // four in the high half; then each byte keeps its own bit, the most significant first.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, //
                                            4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
    const __m256i bit = _mm256_setr_epi8(8, 4, 2, 1, 8, 4, 2, 1, 8, 4, 2, 1, 8, 4, 2, 1, //
                                         8, 4, 2, 1, 8, 4, 2, 1, 8, 4, 2, 1, 8, 4, 2, 1);
    const __m256i zero_char = _mm256_set1_epi8('0');
    __m256i ones = _mm256_setzero_si256(); // four sums of one-bits
    int j = 0;
    for (; j + 32 <= len; j += 32, bits += 128) {
        const __m256i values =
            nibbles(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits + j)));
        // Eight values at a time: the quarter q of the register in both halves.
        const __m256i quarters[4] = {
            _mm256_permute4x64_epi64(values, 0x00), _mm256_permute4x64_epi64(values, 0x55),
            _mm256_permute4x64_epi64(values, 0xAA), _mm256_permute4x64_epi64(values, 0xFF)};
        __m256i counts = _mm256_setzero_si256(); // one-bits of each byte's place, 0 to 4
        for (int q = 0; q < 4; ++q) {
            const __m256i bytes = _mm256_shuffle_epi8(quarters[q], spread);
            const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(bytes, bit), bit);
            counts = _mm256_sub_epi8(counts, set);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(bits + std::ptrdiff_t{32} * q),
                                _mm256_sub_epi8(zero_char, set)); // '0' - (-1) is '1'
        }
        ones = _mm256_add_epi64(ones, _mm256_sad_epu8(counts, _mm256_setzero_si256()));
    }
    alignas(32) std::int64_t sums[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), ones);
    return sums[0] + sums[1] + sums[2] + sums[3] + hex_to_bits(digits + j, len - j, bits);
}

// Four words a step, in four lanes, each lane's sums as the portable run takes them; then the
// lanes joined as one run of the first m = 4 * steps words, where word j = 4q + r is worth
// m - j = 4 (steps - q) - r; then the words after them, one at a time, as the portable run
// goes on.
namespace {

[[gnu::target("avx2")]] weighted_sum_detail::Run words_avx2(const char* p, int words)
{
    const int steps = words / 4;
    __m256i a = _mm256_setzero_si256();
    __m256i fletcher = a;
    __m256i swapped_a = a;
    __m256i swapped_fletcher = a;
    for (std::ptrdiff_t q = 0; q < steps; ++q) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * q));
        a = _mm256_add_epi64(a, w);
        fletcher = _mm256_add_epi64(fletcher, a);
        swapped_a = _mm256_add_epi64(swapped_a, _mm256_shuffle_epi32(w, 0xB1));
        swapped_fletcher = _mm256_add_epi64(swapped_fletcher, swapped_a);
    }
    alignas(32) std::uint64_t lanes[4][4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), fletcher);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), swapped_a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[3]), swapped_fletcher);
    weighted_sum_detail::Run run{0, 0, 0, 0};
    for (std::uint64_t r = 0; r < 4; ++r) {
        run.a += lanes[0][r];
        run.fletcher += 4 * lanes[1][r] - r * lanes[0][r];
        run.swapped_a += lanes[2][r];
        run.swapped_fletcher += 4 * lanes[3][r] - r * lanes[2][r];
    }
    for (std::ptrdiff_t j = 4 * std::ptrdiff_t{steps}; j < words; ++j)
        weighted_sum_detail::add_to_run(load_word(p + 8 * j), &run);
    return run;
}

} // namespace

[[gnu::target("avx2")]] void weighted_sum_avx2(const char* digits, long long from, int count,
                                               DigitSum* sum)
{
    weighted_sum_of(digits, from, count, sum, words_avx2);
}

namespace {

#define BLOCK_LANES_TARGET [[gnu::target("avx2")]]
constexpr int kLanes = 4;
constexpr int kSets = kAvx2Blocks / kLanes; // two sets would not fit in 16 registers
using Lanes = __m256i;
using Mask = __m256i; // all ones in a lane, or none

BLOCK_LANES_TARGET inline Lanes splat(std::uint64_t v)
{
    return _mm256_set1_epi64x(static_cast<long long>(v));
}

BLOCK_LANES_TARGET inline Lanes add(Lanes x, Lanes y)
{
    return _mm256_add_epi64(x, y);
}

BLOCK_LANES_TARGET inline Lanes product(Lanes x, Lanes y)
{
    return _mm256_mul_epu32(x, y);
}

BLOCK_LANES_TARGET inline Lanes high_half(Lanes x)
{
    return _mm256_srli_epi64(x, 32);
}

BLOCK_LANES_TARGET inline Lanes eight_digits(const char* low, int digits, int d)
{
    std::uint64_t word[kLanes];
    for (int w = 0; w < kLanes; ++w)
        std::memcpy(&word[w], low - (w * digits + d + 7), 8);
    return nibbles(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(word)));
}

BLOCK_LANES_TARGET inline Lanes lanes_of(const BlockStart* start, std::uint32_t BlockStart::*field)
{
    std::uint64_t v[kLanes];
    for (int w = 0; w < kLanes; ++w)
        v[w] = start[w].*field;
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
}

BLOCK_LANES_TARGET inline Mask bit_set(Lanes word, std::uint64_t bit)
{
    return _mm256_cmpeq_epi64(_mm256_and_si256(word, splat(bit)), splat(bit));
}

BLOCK_LANES_TARGET inline Lanes plus_one_where(Lanes v, Mask m)
{
    return _mm256_sub_epi64(v, m); // a lane of all ones is -1
}

BLOCK_LANES_TARGET inline Lanes plus_one_where_not(Lanes v, Mask m)
{
    return _mm256_add_epi64(v, _mm256_andnot_si256(m, splat(1)));
}

BLOCK_LANES_TARGET inline Lanes select(Mask m, Lanes if_set, Lanes if_not)
{
    return _mm256_blendv_epi8(if_not, if_set, m);
}

BLOCK_LANES_TARGET inline Lanes plus_where(Lanes x, Mask m, Lanes y)
{
    return _mm256_add_epi64(x, _mm256_and_si256(y, m));
}

BLOCK_LANES_TARGET inline void store(std::uint64_t* out, Lanes v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
}

#include "block_lanes.h"

} // namespace

[[gnu::target("avx2")]] void map_blocks_avx2(const char* low, int digits, const BlockStart* start,
                                             BlockMap* map)
{
    map_lanes(low, digits, start, map);
}
