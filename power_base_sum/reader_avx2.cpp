// The AVX2 path of the reader: a 64-byte look that takes every value of up to 15 digits (a '-'
// or nothing) lying whole in it, a wide look for up to 19 digits and a '+', and the one-value
// reader for what they leave.
#include "reader_avx2.h"

#include <algorithm>
#include <cstring>

using reader_sse2::in_range;
using reader_sse2::kTenToThe16;
using reader_sse2::last_bytes;
using reader_sse2::leading_digits;
using reader_sse2::narrowed;
using reader_sse2::read_one;

namespace reader_avx2 {

namespace {

// What each byte of a 64-byte chunk is: bit i of each word for byte i.
struct ChunkBits {
    std::uint64_t digits, non_blanks, minus, plus;
};

[[gnu::target("avx2")]] std::uint64_t bits_of(__m256i low, __m256i high)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

[[gnu::target("avx2")]] __m256i classes_of(__m256i v, const LookConstants& b)
{
    const __m256i low = _mm256_shuffle_epi8(b.low_classes, _mm256_and_si256(v, b.low_nibble));
    const __m256i high = _mm256_shuffle_epi8(
        b.high_classes, _mm256_and_si256(_mm256_srli_epi16(v, 4), b.low_nibble));
    return _mm256_and_si256(low, high);
}

// With kPlus, the plus signs too.
template <bool kPlus>
[[gnu::target("avx2")]] ChunkBits classify(const char* at, const LookConstants& b)
{
    const __m256i low_bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high_bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const __m256i low = classes_of(low_bytes, b);
    const __m256i high = classes_of(high_bytes, b);
    const __m256i none = _mm256_setzero_si256();
    ChunkBits bits{bits_of(low, high),
                   bits_of(_mm256_cmpeq_epi8(_mm256_and_si256(low, b.blank_classes), none),
                           _mm256_cmpeq_epi8(_mm256_and_si256(high, b.blank_classes), none)),
                   bits_of(_mm256_add_epi8(low, low), _mm256_add_epi8(high, high)), 0};
    if constexpr (kPlus) {
        const __m256i plus = _mm256_set1_epi8('+');
        bits.plus =
            bits_of(_mm256_cmpeq_epi8(low_bytes, plus), _mm256_cmpeq_epi8(high_bytes, plus));
    }
    return bits;
}

// The number of n digits (1 <= n <= 16) that end just before end: pairs, fours, eights, each
// step one multiply-add, then the two halves joined.
[[gnu::target("avx2")]] std::uint64_t number_before(const char* end, int n, const LookConstants& b)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i digits =
        _mm_and_si128(_mm_sub_epi8(bytes, _mm256_castsi256_si128(b.zero)), last_bytes(n));
    const __m128i pairs = _mm_maddubs_epi16(digits, _mm256_castsi256_si128(b.pair_weights));
    const __m128i fours = _mm_madd_epi16(pairs, _mm256_castsi256_si128(b.four_weights));
    const __m128i eights =
        _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm256_castsi256_si128(b.eight_weights));
    const __m128i joined =
        _mm_add_epi64(_mm_mul_epu32(eights, _mm256_castsi256_si128(b.hundred_million)),
                      _mm_srli_epi64(eights, 32));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(joined));
}

// The positions from which 20 bytes on are all digits.
constexpr std::uint64_t twenty_digit_runs(std::uint64_t digits)
{
    const std::uint64_t two = digits & (digits >> 1);
    const std::uint64_t four = two & (two >> 2);
    const std::uint64_t sixteen = sixteen_digit_runs(digits);
    return sixteen & (four >> 16);
}

// Reads the values in the common form of up to 15 digits that lie whole in the 64 bytes at
// *p, in order, at most room of them, into values, and moves *p past the last one's ending
// blank; returns how many it read, 0 when the first token at *p is none. Every token is found
// from the bits of the chunk alone: a run of bytes that are no blank starts after a blank (or
// at *p, which always follows one) and ends before a blank, so the k-th start and the k-th
// end belong to the same run. A run that reaches the end of the chunk has no end here and is
// left for the next look. The first byte that no such value may hold (anything but a digit,
// or a minus sign that starts a run and comes before a digit; or a digit that begins 16 of
// them) ends the reading before the run that holds it; the NUL after the data is such a byte,
// so no run that holds it or lies beyond it is taken. The wide look (kWide) takes a plus sign
// too, and up to 19 digits within the signed 64-bit range, at a few more steps a look and a
// value; *wide_ones is then whether it took any value that the narrow look leaves.
template <bool kWide>
[[gnu::target("avx2,bmi,bmi2")]] std::int32_t read_window(const char** p, std::int32_t* values,
                                                          std::int32_t room, const LookConstants& b,
                                                          bool* wide_ones = nullptr)
{
    const char* at = *p;
    const ChunkBits bits = classify<kWide>(at, b);
    const std::uint64_t blanks = ~bits.non_blanks;
    std::uint64_t starts = bits.non_blanks & ((blanks << 1) | 1);
    std::uint64_t ends = bits.non_blanks & (blanks >> 1);
    const std::uint64_t signs = (bits.minus | bits.plus) & starts & (bits.digits >> 1);
    const std::uint64_t long_runs =
        kWide ? twenty_digit_runs(bits.digits) : sixteen_digit_runs(bits.digits);
    const std::uint64_t wrong = (bits.non_blanks & ~bits.digits & ~signs) | long_runs;
    const std::uint64_t first_wrong = _tzcnt_u64(wrong); // 64 when there is none
    if (room < 64)
        ends &= _pdep_u64((std::uint64_t{1} << room) - 1, ends); // the first room ends only
    std::int32_t count = 0;
    for (; ends != 0; ++count) {
        const std::uint64_t start = _tzcnt_u64(starts);
        const std::uint64_t last = _tzcnt_u64(ends);
        if (last >= first_wrong)
            break;
        starts = _blsr_u64(starts);
        ends = _blsr_u64(ends);
        const std::uint64_t sign = (signs >> start) & 1;
        const std::uint64_t negative = kWide ? sign & (bits.minus >> start) : sign;
        const auto n = static_cast<int>(last + 1 - start - sign); // 1 to 15 digits, or 19 wide
        const char* end = at + last + 1;
        std::uint64_t magnitude = number_before(end, kWide ? std::min(n, 16) : n, b);
        if constexpr (kWide) {
            if (n > 16)
                magnitude += leading_digits(end, n) * kTenToThe16;
            if (n > 16 && !in_range(magnitude, static_cast<std::uint32_t>(negative)))
                break; // the exact reader refuses it
        }
        values[count] = narrowed(magnitude, static_cast<std::uint32_t>(negative));
        *p = end + 1;
    }
    if constexpr (kWide) { // among the bytes taken, a number of 16 digits or more, or a plus
        const std::uint64_t taken = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(*p - at));
        *wide_ones = ((sixteen_digit_runs(bits.digits) | (signs & bits.plus)) & taken) != 0;
    }
    return count;
}

} // namespace

[[gnu::target("avx2,bmi,bmi2"), gnu::noinline]] std::int32_t
read_wide_values(const char** p, std::int32_t* values, std::int32_t most, bool* stopped)
{
    const LookConstants bounds = make_bounds(); // its own: the caller's stay in registers
    const char* at = *p;
    std::int32_t got = 0;
    bool wide_ones = true;
    while (wide_ones && got < most) {
        const std::int32_t read =
            read_window<true>(&at, values + got, most - got, bounds, &wide_ones);
        if (read == 0)
            break;
        got += read;
    }
    if (got != 0) {
        *p = at;
        return got;
    }
    int digits = 0;
    int others = 0; // values since the last such one
    do {
        if (!read_one(&at, &values[got], &digits)) {
            *stopped = true;
            break;
        }
        ++got;
        others = digits > 15 ? 0 : others + 1;
    } while (others < 4 && got < most);
    *p = at;
    return got;
}

} // namespace reader_avx2

using reader_avx2::LookConstants;
using reader_avx2::make_bounds;
using reader_avx2::read_wide_values;

// 64 bytes at a time, every value in the common form of up to 15 digits that lies whole in
// them; what that look leaves, the wide look and the one-value reader.
[[gnu::target("avx2,bmi,bmi2")]] std::int32_t
read_common_values_avx2(Input* in, std::int32_t* values, std::int32_t most)
{
    const LookConstants bounds = make_bounds();
    const char* p = in->at;
    std::int32_t got = 0;
    while (got < most) {
        const std::int32_t read =
            reader_avx2::read_window<false>(&p, values + got, most - got, bounds);
        if (read != 0) {
            got += read;
            continue;
        }
        bool stopped = false;
        got += read_wide_values(&p, values + got, most - got, &stopped);
        if (stopped)
            break;
    }
    in->at = p;
    return got;
}
