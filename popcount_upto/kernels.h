// The vector kernels of this build in two tables, the block kernels and the bit writers, each
// the fastest first with what it needs of the processor, and the choice among them for a
// processor's features, made once for a run. The portable ones need nothing, and come last.
#pragma once

#include "blocks.h"
#include "digits.h"
#include "platform.h"

#include <span>

struct BlockEntry {
    platform::Features needs;
    BlockKernel kernel;
};

struct BitsEntry {
    const char* name;
    platform::Features needs;
    ToBits to_bits;
    SumDigits sum;
    EndOfDigits end_of;
};

std::span<const BlockEntry> block_kernel_table();
std::span<const BitsEntry> bit_writer_table();

// Every block kernel that this build has for a processor with features, the fastest first:
// writes them to kernels and returns how many.
constexpr int kMostKernels = 3;
int block_kernels_for(platform::Features features, BlockKernel* kernels);

struct Kernels {
    ToBits to_bits;
    SumDigits sum;
    EndOfDigits end_of;
    BlockKernel blocks;
};

// The first of each table that a processor with features can run.
Kernels choose_kernels(platform::Features features);
