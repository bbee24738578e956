#include "blocks.h"

#include "combinatorics.h"
#include "count.h"
#include "digits.h"
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

// One step of a block's walk at the position t1 - 1 whose bit is one (0 or 1), on residues
// that carry R^-(steps so far): r and z move to this position, then
//     one-bit:  a = r, b = z P    zero-bit:  a = z, b = 0
// and the map (A, B) becomes (a A, a B + b), P = t!/s! becomes (t + 1)!/s!.
struct Chain {
    std::uint64_t r, z, t1, a, b, f;
};

inline void step(Chain* c, std::uint64_t one)
{
    c->r += one;
    c->z += 1 - one;
    const std::uint64_t factor = one != 0 ? c->r : c->z;
    const std::uint64_t added = mont(c->z, c->f) & (0 - one);
    c->a = mont(c->a, factor);
    c->b = mont(c->b, factor) + added;
    c->f = mont(c->f, c->t1);
    ++c->t1;
}

Chain chain_at(BlockStart start)
{
    return {start.r, start.z, start.t + 1, 1, 0, 1};
}

// kLanes chains walked side by side, so that their products overlap; lane w's digits end at
// low - w * digits.
template <int kLanes>
void walk_lanes(const unsigned char* low, int digits, const BlockStart* start, BlockMap* map)
{
    Chain c[std::size_t{kLanes}];
    for (int w = 0; w < kLanes; ++w)
        c[w] = chain_at(start[w]);
    for (int d = 0; d < digits; ++d) {
        for (int bit = 0; bit < 4; ++bit) {
            for (int w = 0; w < kLanes; ++w)
                step(&c[w], (low[-(w * digits + d)] >> bit) & 1u);
        }
    }
    for (int w = 0; w < kLanes; ++w)
        map[w] = {c[w].a, c[w].b, c[w].f};
}

// Digits in a block: 8,192 positions, small enough for a thread's share and large enough
// that the join (a few products a block) costs nothing.
constexpr int kBlockDigits = 2048;

// R^e modulo kPrime, reduced.
std::uint64_t power_of_r(std::int64_t e)
{
    constexpr std::int64_t kR = (std::int64_t{1} << 32) % kModulus;
    return static_cast<std::uint64_t>(mod_pow(kR, e));
}

// The blocks of one count: groups of kernel.lanes blocks of kBlockDigits digits from the
// least significant digit up, then the digits left at the top as one block of their own.
struct Walk {
    const unsigned char* nibbles;
    int len;
    BlockKernel kernel;
    int groups;
    int blocks; // groups * lanes, then the top block
    BlockStart* starts;
    BlockMap* maps;
    std::atomic<int> next; // the next group to map, or groups for the top block
};

// The digits of block i end at this nibble.
const unsigned char* low_of(const Walk* w, int i)
{
    return w->nibbles + (w->len - 1 - i * kBlockDigits);
}

void* map_groups(void* context)
{
    auto* w = static_cast<Walk*>(context);
    for (int g = w->next++; g <= w->groups; g = w->next++) {
        const int first = g * w->kernel.lanes;
        if (g < w->groups) {
            w->kernel.map(low_of(w, first), kBlockDigits, w->starts + first, w->maps + first);
        } else {
            const int top = w->len - w->blocks * kBlockDigits;
            if (top == 0)
                w->maps[first] = {1, 0, 1};
            else
                map_block(low_of(w, first), top, w->starts[first], w->maps + first);
        }
    }
    return nullptr;
}

// x! modulo kPrime where the block from s to s + length holds x (s < x <= s + length), from
// s! = below.
std::uint64_t factorial_within(std::uint64_t below, std::uint64_t s, std::uint64_t x)
{
    for (std::uint64_t i = s + 1; i <= x; ++i)
        below = below * i % kPrime;
    return below;
}

} // namespace

void map_blocks_portable(const unsigned char* low, int digits, const BlockStart* start,
                         BlockMap* map)
{
    walk_lanes<4>(low, digits, start, map);
}

void map_block(const unsigned char* low, int digits, BlockStart start, BlockMap* map)
{
    walk_lanes<1>(low, digits, &start, map);
}

int block_kernels(BlockKernel* kernels)
{
    int count = 0;
#ifdef POPCOUNT_UPTO_VECTOR
    if (processor_has_avx512_lanes())
        kernels[count++] = {map_blocks_avx512, 8};
    if (processor_has_avx2_lanes())
        kernels[count++] = {map_blocks_avx2, 4};
#endif
    kernels[count++] = {map_blocks_portable, 4};
    return count;
}

BlockKernel choose_block_kernel()
{
    BlockKernel kernels[kMostKernels];
    block_kernels(kernels);
    return kernels[0];
}

std::int64_t count_popcount_upto_blocks(const unsigned char* nibbles, int len, std::int64_t k,
                                        BlockKernel kernel, int threads)
{
    const std::int64_t n = 4 * std::int64_t{len};
    if (k < 0 || k > n)
        return 0;
    const int groups = len / (kBlockDigits * kernel.lanes);
    const int blocks = groups * kernel.lanes;
    // The maps are the one memory that grows with N (48 bytes a block); without it the walk
    // runs in one chain.
    const auto count = static_cast<std::size_t>(blocks) + 1;
    auto* starts = static_cast<BlockStart*>(std::malloc(count * sizeof(BlockStart)));
    auto* maps = static_cast<BlockMap*>(std::malloc(count * sizeof(BlockMap)));
    if (starts == nullptr || maps == nullptr) {
        std::free(starts);
        std::free(maps);
        const auto* digits =
            reinterpret_cast<const char*>(nibbles); // nibble reads a value as itself
        return count_popcount_upto_digits(digits, len, ones_of_values(nibbles, len), k);
    }
    Walk walk{nibbles, len, kernel, groups, blocks, starts, maps, {0}};
    // r and z at each block's lower edge, as residues: k - ones and ones - k, plus the one-
    // and zero-bits below it; each block's one-bits are held in its r until all are counted.
    std::int64_t ones = 0;
    for (int i = 0; i <= blocks; ++i) {
        const int digits = i < blocks ? kBlockDigits : len - blocks * kBlockDigits;
        const auto block_ones = ones_of_values(low_of(&walk, i) + 1 - digits, digits);
        starts[i].r = static_cast<std::uint64_t>(block_ones);
        starts[i].t = static_cast<std::uint64_t>(i) * kBlockDigits * 4;
        ones += block_ones;
    }
    std::int64_t ones_below = 0;
    for (int i = 0; i <= blocks; ++i) {
        const auto block_ones = static_cast<std::int64_t>(starts[i].r);
        const auto s = static_cast<std::int64_t>(starts[i].t);
        starts[i].r = static_cast<std::uint64_t>(k - ones + ones_below + kModulus) % kPrime;
        starts[i].z = static_cast<std::uint64_t>(ones - k + s - ones_below + kModulus) % kPrime;
        ones_below += block_ones;
    }
    platform::run_on_threads(std::min(threads, groups + 1), map_groups, &walk);

    // The join, from the lowest block up: U = 1 and 0! = 1 below them all. k! and (n - k)!
    // are taken on the way, from the factorial at the lower edge of the block that holds them.
    const auto k_u = static_cast<std::uint64_t>(k);
    const auto rest = static_cast<std::uint64_t>(n - k);
    std::uint64_t u = 1;
    std::uint64_t below = 1; // s! at the current block's lower edge
    std::uint64_t k_fact = 1;
    std::uint64_t rest_fact = 1;
    const std::uint64_t r_block = power_of_r(std::int64_t{4} * kBlockDigits);
    for (int i = 0; i <= blocks; ++i) {
        const std::uint64_t s = starts[i].t;
        const std::uint64_t length =
            4 * static_cast<std::uint64_t>(i < blocks ? kBlockDigits : len - blocks * kBlockDigits);
        const std::uint64_t r_power =
            i < blocks ? r_block : power_of_r(static_cast<std::int64_t>(length));
        const std::uint64_t a = maps[i].a % kPrime * r_power % kPrime;
        const std::uint64_t b = maps[i].b % kPrime * r_power % kPrime;
        const std::uint64_t f = maps[i].f % kPrime * r_power % kPrime;
        if (k_u > s && k_u <= s + length)
            k_fact = factorial_within(below, s, k_u);
        if (rest > s && rest <= s + length)
            rest_fact = factorial_within(below, s, rest);
        u = (a * u + b * below % kPrime) % kPrime;
        below = below * f % kPrime;
    }
    std::free(starts);
    std::free(maps);
    const auto divisor = static_cast<std::int64_t>(k_fact * rest_fact % kPrime);
    return static_cast<std::int64_t>(
        u * static_cast<std::uint64_t>(mod_pow(divisor, kModulus - 2)) % kPrime);
}
