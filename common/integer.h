// What a decimal integer is, for both programs: optional blanks (space, \t, \n, \v, \f, \r),
// an optional sign, one or more decimal digits, then a blank, which is used up with it, or
// the end of input; anything else where a number should be is malformed. The exact reader,
// eight digits at a time, of any input, block by block (input.h).
#pragma once

#include "input.h"
#include "word.h"

#include <bit>
#include <cstddef>
#include <cstdint>

constexpr std::size_t kWord = 8;

constexpr std::uint64_t kPowersOfTen[kWord] = {1,      10,      100,       1'000,
                                               10'000, 100'000, 1'000'000, 10'000'000};

// The top bit of each byte of chunk that is no decimal digit, exact up to the first such byte
// (which is all that is used): adding 0x46 sets the top bit of a byte above '9', subtracting
// 0x30 that of a byte below '0' (and of any byte from 0x80 up), and a carry or borrow between
// bytes comes only out of a byte that is no digit.
inline std::uint64_t non_digits(std::uint64_t chunk)
{
    return ((chunk + 0x46 * kEachByte) | (chunk - 0x30 * kEachByte)) & (0x80 * kEachByte);
}

// The number that eight digit values (0 to 9, one a byte, the first byte the most significant)
// spell, in three steps: pairs of digits, then pairs of pairs, then the two halves.
inline std::uint64_t value_of_eight_digits(std::uint64_t v)
{
    constexpr std::uint64_t kLow = 0x000000FF000000FF;
    v = v * 10 + (v >> 8); // byte 2i now holds digits 2i and 2i + 1 as one number
    return ((v & kLow) * (100 + (1'000'000ULL << 32)) +
            ((v >> 16) & kLow) * (1 + (10'000ULL << 32))) >>
           32;
}

enum class Read { ok, end, malformed, out_of_range, failed };

// Reads a decimal integer in [-limit - 1, limit]: optional blanks, an optional sign, digits,
// then a blank (consumed) or the end of input: a number is a whole token. More than 19
// significant digits are refused within a block of reaching them, so an endless run of
// significant digits is never read to its end; an endless run of leading zeros (like one of
// blanks) is read for as long as it lasts, in constant memory, as it may yet end in a number.
// Inlined: it is the loop that every value goes through.
// With kSaturate, a number beyond the range is no refusal: its whole token is read, and it
// gives -limit - 1 or limit, so that it compares as too small or too large.
template <bool kSaturate = false>
[[gnu::always_inline]] inline Read read_integer(Input* in, std::uint64_t limit, std::int64_t* value)
{
    int c = skip_blanks(in);
    if (c == EOF)
        return in->error != 0 ? Read::failed : Read::end;
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
        ++in->at;
        c = peek(in);
    }
    if (c < '0' || c > '9')
        return in->error != 0 ? Read::failed : Read::malformed;
    if (c == '0')
        while (peek(in) == '0') // leading zeros add nothing
            ++in->at;
    // 19 digits stay below 10^19 < 2^64; a 20th puts the number out of range, whatever the
    // limit. Past that the sum may wrap, harmlessly: the number is refused, or saturated.
    std::uint64_t magnitude = 0;
    std::size_t digits = 0;
    for (;;) {
        // Whole words of eight digits, then the n < 8 digits that begin the next word, taken
        // without a loop: shifted to the top of the word, with zeros before them. The NUL
        // after the data ends the digits of the last word.
        const char* p = in->at;
        std::uint64_t chunk = load_word(p);
        std::uint64_t flags = non_digits(chunk);
        while (flags == 0) {
            magnitude = magnitude * 100'000'000 + value_of_eight_digits(chunk - '0' * kEachByte);
            p += kWord;
            chunk = load_word(p);
            flags = non_digits(chunk);
        }
        const int n = std::countr_zero(flags) / 8;
        const int shift = 32 - 4 * n; // twice, as a shift by 64 (n = 0) is undefined
        magnitude = magnitude * kPowersOfTen[n] +
                    value_of_eight_digits(((chunk - '0' * kEachByte) << shift) << shift);
        p += n;
        digits += static_cast<std::size_t>(p - in->at);
        in->at = p;
        if constexpr (!kSaturate) {
            if (digits > 19)
                return Read::out_of_range;
        }
        if (p != in->end || !refill(in))
            break; // a real non-digit, or the end of input
    }
    if (in->at == in->end && in->error != 0)
        return Read::failed;
    const std::uint64_t most = negative ? limit + 1 : limit;
    if constexpr (kSaturate) {
        if (digits > 19 || magnitude > most)
            magnitude = most;
    } else if (magnitude > most) {
        return Read::out_of_range;
    }
    // The blank that ends the number is used up with it; the NUL at the end of the data means
    // the end of input.
    if (is_blank(static_cast<unsigned char>(*in->at)))
        ++in->at;
    else if (in->at != in->end)
        return Read::malformed;
    // Two's complement wrap-around gives the negative values, -2^63 included.
    *value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return Read::ok;
}
