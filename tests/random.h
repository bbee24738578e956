// The fixed-seed random numbers of the tests and the checks: a 64-bit linear congruential
// generator (the multiplier and increment of Knuth's MMIX), of which the 31 high bits of each
// state are used; its low bits repeat too soon.
#pragma once

#include <cstdint>

struct Random {
    std::uint64_t state; // the seed, then the last state
};

// The next 31 random bits.
inline std::uint64_t next_random(Random* random)
{
    random->state = random->state * 6364136223846793005u + 1442695040888963407u;
    return random->state >> 33;
}
