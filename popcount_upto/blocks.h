// The walk from the least significant bit cut into blocks of positions that are mapped
// independently, several at once, and joined in order.
//
// The walk over positions t = 0, 1, ... from the least significant bit carries
// U (see count.cpp), and each step is affine in it: U_(t+1) = a_t U_t + b_t t!, where a_t and
// b_t depend only on the bit and on r_t, z_t. So a block of positions s..e-1 maps the U below
// it to the U above it as U_e = A U_s + B s!, with e! = s! F; each block's A, B and F need
// only its bits and r, z at its edge, and the blocks join from the lowest up.
#pragma once

#include "combinatorics.h"

#include "source.h"

#include <cstdint>

// The Montgomery product with R = 2^32: mont(x, y) = x y / R modulo kModulus, not reduced,
// and its reduction alone: reduce(t) = t / R modulo kModulus, so that a sum of two products
// takes one. Domain: x < 4 kModulus and y < kModulus + 2^20, the result then below
// 2 kModulus; t below 4 kModulus (kModulus + 2^20), the result then below 2 kModulus too.

constexpr std::uint32_t negated_inverse(std::uint32_t p)
{
    std::uint32_t inverse = p; // right in 3 bits; each Newton step doubles that
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - p * inverse;
    return 0u - inverse;
}

constexpr std::uint32_t kModulusNegInverse = negated_inverse(static_cast<std::uint32_t>(kModulus));

inline std::uint64_t reduce(std::uint64_t t)
{
    const std::uint32_t q = static_cast<std::uint32_t>(t) * kModulusNegInverse;
    return (t + std::uint64_t{q} * kModulus) >> 32;
}

inline std::uint64_t mont(std::uint64_t x, std::uint64_t y)
{
    return reduce(x * y);
}

// Where a block's walk starts: r and z of the position just below its lowest one (residues,
// below kModulus), and its lowest position t (below 2^30). 32 bits each, as in BlockMap: the
// starts and maps are the one memory of a count that grows with N.
struct BlockStart {
    std::uint32_t r;
    std::uint32_t z;
    std::uint32_t t;
};

// What a block of L positions does, each residue times R^-L and below 4 kModulus (< 2^32): U
// above it is a U + b s! for the U below it, and F is f.
struct BlockMap {
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t f;
};

// The map of a walk's a, b and f (each below 4 kModulus).
inline BlockMap map_of(std::uint64_t a, std::uint64_t b, std::uint64_t f)
{
    return {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
            static_cast<std::uint32_t>(f)};
}

// Maps `lanes` blocks of `digits` digits each (read as nibble reads them, the most
// significant first):
// block w holds the digits that end at low - w * digits, and starts where start[w] says; its
// map goes to map[w]. Every kernel gives the same maps.
// Domain: digits a positive multiple of 8 and below 2^18; the digits exist.
using MapBlocks = void (*)(const char* low, int digits, const BlockStart* start, BlockMap* map);

// The one-bits of len digits (each read as nibble reads it). Every kernel gives the same count.
using CountOnes = std::int64_t (*)(const char* digits, int len);

struct BlockKernel {
    const char* name;
    MapBlocks map;
    int lanes;
    CountOnes ones;
};

// The portable kernel: four blocks, as four interleaved chains.
void map_blocks_portable(const char* low, int digits, const BlockStart* start, BlockMap* map);

// The same for one block of any length: its digits end at low. Domain: 0 <= digits < 2^18.
void map_block(const char* low, int digits, BlockStart start, BlockMap* map);

// The most blocks that a kernel maps at once.
constexpr int kMostLanes = 32;

#ifdef POPCOUNT_UPTO_VECTOR
// x86-64: four blocks in one register of AVX2 lanes, 32 in four of AVX-512 lanes (kernels.h
// chooses).
constexpr int kAvx2Blocks = 4;
constexpr int kAvx512Blocks = 32;
void map_blocks_avx2(const char* low, int digits, const BlockStart* start, BlockMap* map);
void map_blocks_avx512(const char* low, int digits, const BlockStart* start, BlockMap* map);
std::int64_t ones_of_digits_avx2(const char* digits, int len);
std::int64_t ones_of_digits_avx512(const char* digits, int len);
#endif

// Groups of blocks are taken a stretch of this many digits at a time, and their digits read at
// once: a read of 64 KiB costs the system less a byte than the 8 KiB of a group of four blocks.
constexpr int kStretchDigits = 65'536;

// The count for N given by the digits of source (each read as nibble reads it), by blocks
// mapped kernel.lanes at a time on up to `threads` threads (or, where few bits can count, by
// their terms, terms.h), each thread taking the digits of
// the blocks that it maps from source, the first into room (kStretchDigits bytes, where source
// is a file; the count takes the others' rooms); the same as count_popcount_upto_digits. Any k
// outside 0..4 * len gives 0. Where the digits were read from a file, *sum is their weighted sums
// (source.h); else it is left as it was. False when a file gives fewer digits than len (it
// shrank, or cannot be read) or two readings of it differ, or the memory for the maps cannot
// be had; count is then not set. Domain: 0 <= source.len <= kMaxHexDigits; threads >= 1.
bool count_by_blocks(const DigitSource& source, std::int64_t k, const BlockKernel& kernel,
                     int threads, char* room, std::int64_t* count, DigitSum* sum);

// The same for len digits in memory, counted by the walk from the digits where the memory for
// the maps cannot be had.
std::int64_t count_popcount_upto_blocks(const char* digits, int len, std::int64_t k,
                                        const BlockKernel& kernel, int threads);
