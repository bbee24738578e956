// What the AVX2 reader (reader_avx2.cpp) shares with the AVX-512 one (reader_avx512.cpp): the
// constants of the 64-byte look, the classes of its bytes, and the wide look with the
// one-value reader for what a narrow look leaves. x86-64 only.
#pragma once

#include "reader_sse2.h"

#include <cstdint>
#include <immintrin.h>

namespace reader_avx2 {

// The tables and constants of the 64-byte look, each in every lane of a vector.
struct LookConstants {
    __m256i low_classes, high_classes, low_nibble, blank_classes, zero, pair_weights, four_weights,
        eight_weights, hundred_million;
};

// A byte's classes are the classes of its low nibble that its high nibble also has: a digit
// (0x30-0x39) has bit 7, a minus sign (0x2D) bit 6, a blank bit 1 (0x09-0x0D) or bit 0
// (0x20); two bits for the blanks, so that NUL (whose nibbles are each a blank's) is none.
constexpr char kDigit = static_cast<char>(0x80);
constexpr char kMinus = 0x40;
constexpr char kControlBlank = 0x02;
constexpr char kSpace = 0x01;

// A value the compiler cannot see through: it keeps the vector in a register (or one load
// away) instead of building it again from a broadcast in every iteration.
[[gnu::target("avx2")]] inline __m256i kept_in_register(__m256i v)
{
    asm("" : "+x"(v));
    return v;
}

// The look's constants, made once a call of a reader.
[[gnu::target("avx2")]] inline LookConstants make_bounds()
{
    constexpr char d = kDigit;
    constexpr char db = kDigit | kControlBlank;
    constexpr char ds = kDigit | kSpace;
    constexpr char b = kControlBlank;
    constexpr char bm = kControlBlank | kMinus;
    const __m128i low = _mm_setr_epi8(ds, d, d, d, d, d, d, d, d, db, b, b, b, bm, 0, 0);
    const __m128i high = _mm_setr_epi8(kControlBlank, 0, kSpace | kMinus, kDigit, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0);
    return {kept_in_register(_mm256_broadcastsi128_si256(low)),
            kept_in_register(_mm256_broadcastsi128_si256(high)),
            kept_in_register(_mm256_set1_epi8(0x0F)),
            kept_in_register(_mm256_set1_epi8(kControlBlank | kSpace)),
            kept_in_register(_mm256_set1_epi8('0')),
            kept_in_register(_mm256_set1_epi16(10 + (1 << 8))),
            kept_in_register(_mm256_set1_epi32(100 + (1 << 16))),
            kept_in_register(_mm256_set1_epi32(10'000 + (1 << 16))),
            kept_in_register(_mm256_set1_epi64x(100'000'000))};
}

// The positions from which 16 bytes on are all digits: doubling runs of 1, 2, 4, 8 digits.
constexpr std::uint64_t sixteen_digit_runs(std::uint64_t digits)
{
    const std::uint64_t two = digits & (digits >> 1);
    const std::uint64_t four = two & (two >> 2);
    const std::uint64_t eight = four & (four >> 4);
    return eight & (eight >> 8);
}

// What the narrow look leaves at *p: the wide look, for as long as it takes values that the
// narrow one leaves; where it takes none, one value as on the SSE2 path, and the next ones too
// while long values (16 digits or more, leading zeros included) came among the last few. Apart, so
// that the narrow look's loop keeps its registers. Returns how many it read into values (at most
// most); *stopped where the one-value reader met a value in another form.
[[gnu::target("avx2,bmi,bmi2"), gnu::noinline]] std::int32_t
read_wide_values(const char** p, std::int32_t* values, std::int32_t most, bool* stopped);

} // namespace reader_avx2
