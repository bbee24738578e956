// What the x86-64 vector searches (power_base_x86.cpp with AVX2, power_base_avx512.cpp with
// AVX-512) share: the residues modulo 3,465 by multiplication, and a second residue sieve.
#pragma once

#include "power_tables.h"

#include <cstdint>

// y mod 3465 = y - 3465 * floor(y * m / 2^43) with m = ceil(2^43 / 3465) = 0x974F4669, exact
// for every y < 2^32 (m exceeds 2^43 / 3465 by about 0.24, less than the 2^43 / (3465 * 2^32)
// that the quotient can bear).
constexpr std::uint32_t kResidueMagic = 0x974F4669;
constexpr int kResidueShift = 43;
static_assert(kResidueMagic ==
              ((std::uint64_t{1} << kResidueShift) + kOddModulus - 1) / kOddModulus);

// A second sieve for what the first lets through, modulo 96,577 = 13 * 17 * 19 * 23: bit
// x % 96,577 is set where a perfect power can leave that residue. It lets through a small
// part of the values that the first lets through, and spares the others a read of the table
// of powers, which is too large for the nearest caches. (The portable search goes without it:
// there it would cost more instructions than it saves.)
constexpr std::uint32_t kSecondModulus = 96'577;
struct SecondResidues {
    std::uint32_t word[(kSecondModulus + 31) / 32];
};

// Its residues: every square residue modulo 96,577 and the residue of each c^q for an odd
// prime q, as in the first sieve (power_base_x86.cpp).
extern const SecondResidues kSecondResidues;

// y mod 96,577 = y - 96,577 * floor(y * m / 2^48) with m = ceil(2^48 / 96,577), exact for
// every y < 2^32 (m exceeds 2^48 / 96,577 by about 0.51, less than 2^48 / (96,577 * 2^32)).
constexpr std::uint32_t kSecondMagic = 0xADB7'F29F;
constexpr int kSecondShift = 48;
static_assert(kSecondMagic ==
              ((std::uint64_t{1} << kSecondShift) + kSecondModulus - 1) / kSecondModulus);
