#include "digits.h"

#include "input.h"
#include "word.h"

#include <bit>
#include <cstring>

namespace {

// The four bit characters of each value of four bits, the most significant first, and how
// many of them are one.
struct Nibbles {
    char text[16][4];
    unsigned char ones[16];
};

constexpr Nibbles nibble_text()
{
    Nibbles n{};
    for (int v = 0; v < 16; ++v) {
        for (int b = 3; b >= 0; --b) {
            const bool one = ((v >> b) & 1) != 0;
            n.text[v][3 - b] = one ? '1' : '0';
            n.ones[v] = static_cast<unsigned char>(n.ones[v] + (one ? 1 : 0));
        }
    }
    return n;
}

constexpr Nibbles kNibbles = nibble_text();

// nibble of each byte: c & 15 for the codes up to '9' and from 128 (negative as signed
// char), (c + 9) & 15 for the codes from ':' to 127, as (c - 55) & 15 is.
std::uint64_t nibbles_of(std::uint64_t w)
{
    const std::uint64_t at_least_colon = ((w & 0x7F * kEachByte) + 0x46 * kEachByte) & ~w;
    const std::uint64_t letters = (at_least_colon >> 7) & kEachByte;
    return (w + 9 * letters) & 0x0F * kEachByte; // no byte passes 0x88: no carry
}

// The bit characters of every two values of four bits, the first one's first: 256 entries of
// eight characters, looked up by the byte (second value << 4) | first value.
struct Pairs {
    char text[256][8];
};

constexpr Pairs pair_text()
{
    Pairs p{};
    for (int i = 0; i < 256; ++i) {
        for (int half = 0; half < 2; ++half) {
            for (int b = 0; b < 4; ++b)
                p.text[i][4 * half + b] = kNibbles.text[(i >> (4 * half)) & 15][b];
        }
    }
    return p;
}

constexpr Pairs kPairs = pair_text();

// The bit characters of the eight values of w, 32 bytes to out: byte 2i of w | w >> 4 holds
// values 2i and 2i + 1, so each pair is one lookup.
inline void write_bits(std::uint64_t w, char* out)
{
    const std::uint64_t pairs = w | (w >> 4);
    std::memcpy(out, kPairs.text[pairs & 0xFF], 8);
    std::memcpy(out + 8, kPairs.text[(pairs >> 16) & 0xFF], 8);
    std::memcpy(out + 16, kPairs.text[(pairs >> 32) & 0xFF], 8);
    std::memcpy(out + 24, kPairs.text[(pairs >> 48) & 0xFF], 8);
}

// The one-bits of the eight values of four bits in w.
inline int ones_of(std::uint64_t w)
{
    w -= (w >> 1) & 0x55 * kEachByte;
    w = (w & 0x33 * kEachByte) + ((w >> 2) & 0x33 * kEachByte);
    return static_cast<int>((w * kEachByte) >> 56);
}

} // namespace

std::int64_t hex_to_bits(const char* digits, int len, char* bits)
{
    std::int64_t ones = 0;
    int j = 0;
    for (; j + 8 <= len; j += 8, bits += 32) {
        const std::uint64_t w = nibbles_of(load_word(digits + j));
        write_bits(w, bits);
        ones += ones_of(w);
    }
    for (; j < len; ++j, bits += 4) {
        const unsigned v = nibble(digits[j]);
        std::memcpy(bits, kNibbles.text[v], 4);
        ones += kNibbles.ones[v];
    }
    *bits = '\0';
    return ones;
}

std::int64_t ones_of_digits(const char* digits, int len)
{
    std::int64_t ones = 0;
    int j = 0;
    for (; j + 8 <= len; j += 8)
        ones += ones_of(nibbles_of(load_word(digits + j)));
    for (; j < len; ++j)
        ones += kNibbles.ones[nibble(digits[j])];
    return ones;
}

const char* end_of_digits(const char* p, const char* end)
{
    return find_control(p, end, [](int c) { return c == '\0' || is_blank(c); });
}
