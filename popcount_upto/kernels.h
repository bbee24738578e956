// The vector kernels of this build in one table, the fastest first, and the choice among them
// for a processor's features, made once for a run: the bit writer and the kernel of the
// blocks. The portable ones are always there, and last.
#pragma once

#include "blocks.h"
#include "digits.h"
#include "platform.h"

struct Kernels {
    ToBits to_bits;
    SumDigits sum;
    BlockKernel blocks;
};

// Every block kernel that this build has for a processor with features, the fastest first:
// writes them to kernels and returns how many.
constexpr int kMostKernels = 3;
int block_kernels_for(const platform::Features& features, BlockKernel* kernels);

// The fastest of each for a processor with features.
Kernels choose_kernels(const platform::Features& features);
