/*
 * Matches kernels to a processor by walking two constant tables from the front and testing each
 * row's feature bits with has_all. One function collects every block kernel that passes; the other
 * takes the first match from each table. The checks at compile time keep what both walks rely on.
 */
#include "kernels.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr BlockEntry kBlockKernels[] = {
#ifdef POPCOUNT_UPTO_VECTOR
    {platform::kAvx512f | platform::kAvx512bw,
     {"avx512", map_blocks_avx512, kAvx512Blocks, ones_of_digits_avx512}},
    {platform::kAvx2, {"avx2", map_blocks_avx2, kAvx2Blocks, ones_of_digits_avx2}},
#endif
    {0, {"portable", map_blocks_portable, 4, ones_of_digits}},
};

constexpr BitsEntry kBitWriters[] = {
#ifdef POPCOUNT_UPTO_VECTOR
    {"avx2", platform::kAvx2, hex_to_bits_avx2, weighted_sum_avx2, end_of_digits_avx2},
#endif
    {"portable", 0, hex_to_bits, weighted_sum, end_of_digits},
};

// block_kernels_for writes without a bound, so the table must fit an array of kMostKernels.
static_assert(std::size(kBlockKernels) <= kMostKernels);
static_assert(std::all_of(std::begin(kBlockKernels), std::end(kBlockKernels),
                          [](const BlockEntry& e) { return kMostLanes % e.kernel.lanes == 0; }));
// A last row that needs nothing always matches, so the searches in choose_kernels never return the
// end pointer that they dereference.
static_assert(std::end(kBlockKernels)[-1].needs == 0 && std::end(kBitWriters)[-1].needs == 0);

} // namespace

std::span<const BlockEntry> block_kernel_table()
{
    return kBlockKernels;
}

std::span<const BitsEntry> bit_writer_table()
{
    return kBitWriters;
}

int block_kernels_for(platform::Features features, BlockKernel* kernels)
{
    int count = 0;
    for (const BlockEntry& entry : kBlockKernels) {
        if (platform::has_all(features, entry.needs))
            kernels[count++] = entry.kernel;
    }
    return count;
}

Kernels choose_kernels(platform::Features features)
{
    const auto fits = [features](const auto& entry) {
        return platform::has_all(features, entry.needs);
    };
    // All three digit functions come from one row; the block kernel is searched for separately and
    // may need other features.
    const BitsEntry* digits = std::find_if(std::begin(kBitWriters), std::end(kBitWriters), fits);
    return {digits->to_bits, digits->sum, digits->end_of,
            std::find_if(std::begin(kBlockKernels), std::end(kBlockKernels), fits)->kernel};
}
