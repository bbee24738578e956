// The bits of the digits with AVX2, 32 digits a step; what is left over, the portable code.
#include "digits.h"
#include "weighted_sum.h"
#include "word.h"

#include <immintrin.h>

#include <cstddef>

[[gnu::target("avx2")]] std::int64_t hex_to_bits_avx2(const char* digits, int len, char* bits)
{
    // nibble: (c + 9) & 15 for the codes from ':' to 127 (above '9' as signed char), c & 15
    // for every other code.
    const __m256i nine = _mm256_set1_epi8(9);
    const __m256i low = _mm256_set1_epi8(15);
    const __m256i above_nine = _mm256_set1_epi8('9');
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
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits + j));
        const __m256i letters = _mm256_cmpgt_epi8(c, above_nine);
        const __m256i values =
            _mm256_and_si256(_mm256_add_epi8(c, _mm256_and_si256(letters, nine)), low);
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
