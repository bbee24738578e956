#include "digits.h"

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

} // namespace

std::int64_t hex_to_bits(const char* digits, int len, char* bits)
{
    std::int64_t ones = 0;
    for (int j = 0; j < len; ++j, bits += 4) {
        const unsigned v = nibble(digits[j]);
        std::memcpy(bits, kNibbles.text[v], 4);
        ones += kNibbles.ones[v];
    }
    *bits = '\0';
    return ones;
}
