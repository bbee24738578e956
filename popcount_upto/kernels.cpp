#include "kernels.h"

#include <algorithm>
#include <iterator>

namespace {

bool any(const platform::Features& /*features*/)
{
    return true;
}

#ifdef POPCOUNT_UPTO_VECTOR
bool avx2(const platform::Features& features)
{
    return features.avx2;
}

bool avx512(const platform::Features& features)
{
    return features.avx512f && features.avx512bw;
}
#endif

struct BlockEntry {
    bool (*fits)(const platform::Features&);
    BlockKernel kernel;
};

constexpr BlockEntry kBlockKernels[] = {
#ifdef POPCOUNT_UPTO_VECTOR
    {avx512, {map_blocks_avx512, 8}},
    {avx2, {map_blocks_avx2, 4}},
#endif
    {any, {map_blocks_portable, 4}},
};

// The members are read through std::find_if, where cppcheck does not look.
struct BitsEntry {
    // cppcheck-suppress unusedStructMember
    bool (*fits)(const platform::Features&);
    // cppcheck-suppress unusedStructMember
    ToBits to_bits;
    // cppcheck-suppress unusedStructMember
    SumDigits sum;
};

constexpr BitsEntry kBitWriters[] = {
#ifdef POPCOUNT_UPTO_VECTOR
    {avx2, hex_to_bits_avx2, weighted_sum_avx2},
#endif
    {any, hex_to_bits, weighted_sum},
};

} // namespace

int block_kernels_for(const platform::Features& features, BlockKernel* kernels)
{
    int count = 0;
    for (const BlockEntry& entry : kBlockKernels) {
        if (entry.fits(features))
            kernels[count++] = entry.kernel;
    }
    return count;
}

Kernels choose_kernels(const platform::Features& features)
{
    const auto fits = [&features](const auto& entry) { return entry.fits(features); };
    const BitsEntry* digits = std::find_if(std::begin(kBitWriters), std::end(kBitWriters), fits);
    return {digits->to_bits, digits->sum,
            std::find_if(std::begin(kBlockKernels), std::end(kBlockKernels), fits)->kernel};
}
