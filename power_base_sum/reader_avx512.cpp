// The AVX-512 path of the reader: the 64-byte look of the AVX2 path in one register, its values
// of up to 15 digits (a '-' or nothing) converted four at a time, each number's digits gathered
// into a 16-byte lane of its own (VBMI) from the places of its first and last digit (VBMI2); the
// AVX2 path's wide look and one-value reader for what it leaves.
#include "reader_avx2.h"

#include <algorithm>
#include <array>
#include <bit>

// g++ 12 warns of the undefined first operand that its own AVX-512 intrinsics pass inside.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

using reader_avx2::kMinus;
using reader_avx2::LookConstants;
using reader_avx2::sixteen_digit_runs;

#define READER_AVX512_TARGET                                                                       \
    gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt")

namespace {

using Bytes = std::array<char, 64>;

// Byte i is i: the places of a look's bytes.
constexpr Bytes places()
{
    Bytes b{};
    for (int i = 0; i < 64; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<char>(i);
    return b;
}

// Each 16-byte lane w holds w: the lane's number in the four that a step converts.
constexpr Bytes lane_numbers()
{
    Bytes b{};
    for (int i = 0; i < 64; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<char>(i / 16);
    return b;
}

// Byte j of each lane is j - 15: the places of a lane's bytes from its number's last digit.
constexpr Bytes back_from_last()
{
    Bytes b{};
    for (int i = 0; i < 64; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<char>(i % 16 - 15);
    return b;
}

alignas(64) constexpr Bytes kPlaces = places();
alignas(64) constexpr Bytes kLaneNumbers = lane_numbers();
alignas(64) constexpr Bytes kBackFromLast = back_from_last();

// The AVX2 look's constants in every 256-bit half, and the tables above.
struct WideConstants {
    __m512i low_classes, high_classes, low_nibble, blank_classes, minus, zero, pair_weights,
        four_weights, eight_weights, hundred_million, places, lane_numbers, back_from_last;
};

[[READER_AVX512_TARGET]] WideConstants widened(const LookConstants& b)
{
    return {_mm512_broadcast_i64x4(b.low_classes),
            _mm512_broadcast_i64x4(b.high_classes),
            _mm512_broadcast_i64x4(b.low_nibble),
            _mm512_broadcast_i64x4(b.blank_classes),
            _mm512_set1_epi8(kMinus),
            _mm512_broadcast_i64x4(b.zero),
            _mm512_broadcast_i64x4(b.pair_weights),
            _mm512_broadcast_i64x4(b.four_weights),
            _mm512_broadcast_i64x4(b.eight_weights),
            _mm512_broadcast_i64x4(b.hundred_million),
            _mm512_load_si512(kPlaces.data()),
            _mm512_load_si512(kLaneNumbers.data()),
            _mm512_load_si512(kBackFromLast.data())};
}

// The four values whose digits' places (from the look's start) are first..last in lanes 0-3
// of those registers, each at most 16 digits, converted as the AVX2 path converts one:
// pairs, fours, eights, the halves joined; each lane's 64-bit magnitude in its low half.
[[READER_AVX512_TARGET]] __m512i four_numbers(__m512i bytes, __m512i first, __m512i last,
                                              const WideConstants& c)
{
    const __m512i index = _mm512_add_epi8(last, c.back_from_last);
    const __mmask64 digits = _mm512_cmpge_epi8_mask(index, first); // none before the look
    const __m512i values =
        _mm512_maskz_sub_epi8(digits, _mm512_permutexvar_epi8(index, bytes), c.zero);
    const __m512i pairs = _mm512_maddubs_epi16(values, c.pair_weights);
    const __m512i fours = _mm512_madd_epi16(pairs, c.four_weights);
    const __m512i eights = _mm512_madd_epi16(_mm512_packus_epi32(fours, fours), c.eight_weights);
    return _mm512_add_epi64(_mm512_mul_epu32(eights, c.hundred_million),
                            _mm512_srli_epi64(eights, 32));
}

// Reads the values in the common form of up to 15 digits that lie whole in the 64 bytes at
// *p, in order, at most room of them, into values, and moves *p past the last one's ending
// blank; returns how many it read, 0 when the first token at *p is none: the values and the
// stop of the AVX2 path's narrow look (reader_avx2.cpp), whose reasoning holds here. The
// values taken are those whose run ends before the first byte that no such value may hold.
[[READER_AVX512_TARGET]] std::int32_t read_window(const char** p, std::int32_t* values,
                                                  std::int32_t room, const WideConstants& c)
{
    const char* at = *p;
    const __m512i bytes = _mm512_loadu_si512(at);
    const __m512i classes = _mm512_and_si512(
        _mm512_shuffle_epi8(c.low_classes, _mm512_and_si512(bytes, c.low_nibble)),
        _mm512_shuffle_epi8(c.high_classes,
                            _mm512_and_si512(_mm512_srli_epi16(bytes, 4), c.low_nibble)));
    const std::uint64_t digits = _mm512_movepi8_mask(classes);
    const std::uint64_t non_blanks = _mm512_testn_epi8_mask(classes, c.blank_classes);
    const std::uint64_t minus = _mm512_test_epi8_mask(classes, c.minus);
    const std::uint64_t blanks = ~non_blanks;
    const std::uint64_t starts = non_blanks & ((blanks << 1) | 1);
    std::uint64_t ends = non_blanks & (blanks >> 1);
    const std::uint64_t signs = minus & starts & (digits >> 1);
    const std::uint64_t wrong = (non_blanks & ~digits & ~signs) | sixteen_digit_runs(digits);
    if (room < 64)
        ends &= _pdep_u64((std::uint64_t{1} << room) - 1, ends); // the first room ends only
    const std::uint64_t taken = _bzhi_u64(ends, static_cast<unsigned>(_tzcnt_u64(wrong)));
    const int count = std::popcount(taken);
    if (count == 0)
        return 0;
    // The k-th start and the k-th end belong to the same run; a sign is no digit.
    const std::uint64_t taken_starts =
        _pdep_u64(_bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(count)), starts);
    const std::uint64_t first_digits = (taken_starts & ~signs) | ((taken_starts & signs) << 1);
    const std::uint64_t negatives = _pext_u64(signs, taken_starts);
    const __m512i firsts = _mm512_maskz_compress_epi8(first_digits, c.places);
    const __m512i lasts = _mm512_maskz_compress_epi8(taken, c.places);
    for (int v = 0; v < count; v += 4) {
        const __m512i lanes =
            _mm512_add_epi8(c.lane_numbers, _mm512_set1_epi8(static_cast<char>(v)));
        const __m512i magnitudes = four_numbers(bytes, _mm512_permutexvar_epi8(lanes, firsts),
                                                _mm512_permutexvar_epi8(lanes, lasts), c);
        // Narrowed as reader_sse2::narrowed does: the low 32 bits, negated where negative.
        const auto negative = static_cast<__mmask8>(_pdep_u64((negatives >> v) & 0xF, 0x55));
        const __m512i narrowed =
            _mm512_mask_sub_epi64(magnitudes, negative, _mm512_setzero_si512(), magnitudes);
        const __m128i four = _mm512_castsi512_si128(_mm512_maskz_compress_epi32(0x1111, narrowed));
        const int stored = std::min(4, count - v);
        _mm_mask_storeu_epi32(values + v, static_cast<__mmask8>((1u << stored) - 1), four);
    }
    *p = at + std::bit_width(taken) + 1; // past the last value's ending blank
    return count;
}

} // namespace

// 64 bytes at a time, every value in the common form of up to 15 digits that lies whole in
// them; what that look leaves, the AVX2 path's wide look and one-value reader.
[[READER_AVX512_TARGET]] std::int32_t read_common_values_avx512(Input* in, std::int32_t* values,
                                                                std::int32_t most)
{
    const WideConstants constants = widened(reader_avx2::make_bounds());
    const char* p = in->at;
    std::int32_t got = 0;
    while (got < most) {
        const std::int32_t read = read_window(&p, values + got, most - got, constants);
        if (read != 0) {
            got += read;
            continue;
        }
        bool stopped = false;
        got += reader_avx2::read_wide_values(&p, values + got, most - got, &stopped);
        if (stopped)
            break;
    }
    in->at = p;
    return got;
}
