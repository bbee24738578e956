// Eight bytes at a time: a word loaded from any byte, and the constant with a one in each byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

constexpr std::uint64_t kEachByte = 0x0101'0101'0101'0101u;

// The eight bytes at p as one word, the byte at p + i in byte i (from the lowest) on every
// platform. Domain: eight readable bytes at p.
inline std::uint64_t load_word(const char* p)
{
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}
