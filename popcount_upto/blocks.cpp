#include "blocks.h"

#include "combinatorics.h"
#include "count.h"
#include "digits.h"
#include "platform.h"
#include "terms.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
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
    const std::uint64_t added = c->z * c->f & (0 - one);
    c->a = mont(c->a, factor);
    c->b = reduce(c->b * factor + added);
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
void walk_lanes(const char* low, int digits, const BlockStart* start, BlockMap* map)
{
    Chain c[std::size_t{kLanes}];
    for (int w = 0; w < kLanes; ++w)
        c[w] = chain_at(start[w]);
    for (int d = 0; d < digits; ++d) {
        unsigned v[std::size_t{kLanes}];
        for (int w = 0; w < kLanes; ++w)
            v[w] = nibble(low[-(w * digits + d)]);
        for (int bit = 0; bit < 4; ++bit) {
            for (int w = 0; w < kLanes; ++w)
                step(&c[w], (v[w] >> bit) & 1u);
        }
    }
    for (int w = 0; w < kLanes; ++w)
        map[w] = map_of(c[w].a, c[w].b, c[w].f);
}

// Digits in a block: 8,192 positions, small enough for a thread's share and large enough
// that the join (a few products a block) costs nothing.
constexpr int kBlockDigits = 2048;

// R^e modulo kModulus, reduced.
std::uint64_t power_of_r(std::int64_t e)
{
    constexpr std::int64_t kR = (std::int64_t{1} << 32) % kModulus;
    return static_cast<std::uint64_t>(mod_pow(kR, e));
}

// What a pass over the groups does with each: counts its blocks' one-bits, maps its blocks,
// or sums its terms (terms.h) from the group `terms_from` up, reading nothing below it.
enum class Pass { count, map, terms };

// The blocks of one count: groups of kernel.lanes blocks of kBlockDigits digits from the
// least significant digit up, then the digits left at the top as a group of their own (group
// number `groups`): kernel.lanes blocks of top_lanes digits each, mapped by the kernel as the
// others, and the few digits above them as one block walked alone. Each thread takes the digits
// of the group it takes from source, into a buffer of its own where they are in a file.
struct BlockCount {
    DigitSource source;
    int len;
    BlockKernel kernel;
    int groups;
    int blocks;    // the top block's number: (groups + 1) * lanes
    int top_lanes; // the digits of each lane block of the top group: a multiple of 8, or 0
    BlockStart* starts;
    BlockMap* maps;
    Pass pass;
    int terms_from;               // the lowest group that holds bits that count
    std::int64_t k;               // the count's k
    char* room;                   // the run's room for a stretch, where N is in a file
    char* buffers;                // a stretch's room for each other thread, where N is in a file
    DigitSum* stretch_sums;       // the first pass's sums of each stretch's digits, or nullptr
    std::atomic<int> next_buffer; // the next thread's room
    std::atomic<int> next;        // the next group to take
    std::atomic<bool> short_read; // the file held fewer digits than len, or could not be read
    // The weighted sums of the digits that each pass read: each thread adds its own.
    std::atomic<std::uint64_t> sums[2][3];
};

// Group g's first block and how many digits it spans: kernel.lanes blocks, or the top.
int first_block(const BlockCount* w, int g)
{
    return g * w->kernel.lanes;
}

int group_digits(const BlockCount* w, int g)
{
    return g < w->groups ? w->kernel.lanes * kBlockDigits
                         : w->len - first_block(w, w->groups) * kBlockDigits;
}

// The digits below block i, and the digits of block i.
long long block_low(const BlockCount* w, int i)
{
    const int top = first_block(w, w->groups);
    return i <= top ? static_cast<long long>(i) * kBlockDigits
                    : static_cast<long long>(top) * kBlockDigits +
                          static_cast<long long>(i - top) * w->top_lanes;
}

int block_digits(const BlockCount* w, int i)
{
    if (i < first_block(w, w->groups))
        return kBlockDigits;
    return i < w->blocks ? w->top_lanes : w->len - static_cast<int>(block_low(w, w->blocks));
}

// The blocks of group g: the kernel's lanes, and the top block in the top group.
int group_blocks(const BlockCount* w, int g)
{
    return g < w->groups ? w->kernel.lanes : w->kernel.lanes + 1;
}

static_assert(kMostLanes * kBlockDigits <= kStretchDigits);

// The groups of a stretch, for a kernel of this many lanes.
constexpr int stretch_groups(int lanes)
{
    return kStretchDigits / (lanes * kBlockDigits);
}

// Runs pass over every group on threads threads, from the first group and the first room.
void* walk_groups(void* context);
void run_pass(BlockCount* w, Pass pass, int threads)
{
    w->pass = pass;
    w->next = 0;
    w->next_buffer = 0;
    platform::run_on_threads(threads, walk_groups, w);
}

// The last group that the stretch from group g reads: the stretch's last, but not an empty top
// block.
int stretch_last(const BlockCount* w, int g)
{
    const int last = std::min(g + stretch_groups(w->kernel.lanes) - 1, w->groups);
    return last == w->groups && group_digits(w, last) == 0 ? last - 1 : last;
}

// The least significant digit of group g, the digits of groups g to last (each but the top
// as long as g's, its digits just above those of the group below it) in memory or read into
// buffer (room for a stretch); nullptr when the file gave fewer digits than asked.
const char* stretch_low(BlockCount* w, int g, int last, char* buffer, DigitSum* sum)
{
    const int span = (last - g) * w->kernel.lanes * kBlockDigits + group_digits(w, last);
    const long long from = w->len - static_cast<long long>(first_block(w, g)) * kBlockDigits - span;
    const char* digits = digits_of(w->source, from, span, buffer, sum);
    if (digits == nullptr) {
        w->short_read = true;
        return nullptr;
    }
    return digits + span - 1;
}

// Group g's blocks, their digits at low: each block's one-bits into its start's r (until
// the starts are made), or its map.
void count_group_ones(BlockCount* w, int g, const char* low)
{
    const int first = first_block(w, g);
    for (int i = first; i < first + group_blocks(w, g); ++i) {
        const int digits = block_digits(w, i);
        const char* from = low - (block_low(w, i) - block_low(w, first)) - digits + 1;
        w->starts[i].r = static_cast<std::uint32_t>(w->kernel.ones(from, digits));
    }
}

// The map of blocks that hold no digit: U and the factorial as they were.
void map_nothing(BlockMap* map, int blocks)
{
    std::fill(map, map + blocks, BlockMap{1, 0, 1});
}

void map_group(BlockCount* w, int g, const char* low)
{
    const int first = first_block(w, g);
    const int lanes = w->kernel.lanes;
    if (g < w->groups) {
        w->kernel.map(low, kBlockDigits, w->starts + first, w->maps + first);
        return;
    }
    if (w->top_lanes > 0)
        w->kernel.map(low, w->top_lanes, w->starts + first, w->maps + first);
    else
        map_nothing(w->maps + first, lanes);
    map_block(low - static_cast<std::ptrdiff_t>(lanes) * w->top_lanes, block_digits(w, w->blocks),
              w->starts[w->blocks], w->maps + w->blocks);
}

// Where group g begins for its terms, from the one-bits above it that the first pass counted
// into the z of each block's start.
TermsAt terms_at(const BlockCount* w, int g)
{
    const std::int64_t n = 4 * std::int64_t{w->len};
    const int top = g < w->groups ? first_block(w, g) + w->kernel.lanes - 1 : w->blocks;
    const auto ones = static_cast<std::int64_t>(w->starts[top].z);
    const std::int64_t below =
        4 * (std::int64_t{first_block(w, g)} * kBlockDigits + group_digits(w, g)) - 1;
    return {n, w->k, below, ones, n - 1 - below - ones};
}

// The one-bits of group g, as the first pass counted them into the r of its blocks' starts.
std::int64_t group_ones(const BlockCount* w, int g)
{
    const int first = first_block(w, g);
    std::int64_t ones = 0;
    for (int b = first; b < first + group_blocks(w, g); ++b)
        ones += static_cast<std::int64_t>(w->starts[b].r);
    return ones;
}

// Whether group g's bits are all one or all zero: then its terms need none of its digits.
bool equal_bits(const BlockCount* w, int g)
{
    const std::int64_t ones = group_ones(w, g);
    return ones == 0 || ones == 4 * std::int64_t{group_digits(w, g)};
}

// Whether the terms pass reads the stretch of groups g to last: where one of them from
// terms_from up has bits that are not all alike.
bool read_for_terms(const BlockCount* w, int g, int last)
{
    for (int h = std::max(g, w->terms_from); h <= last; ++h) {
        if (!equal_bits(w, h))
            return true;
    }
    return false;
}

// Group g's terms, its digits at low, into the map of its first block (a and b the fraction).
void sum_group_terms(BlockCount* w, int g, const char* low)
{
    const int span = group_digits(w, g);
    const TermSum sum = terms_of_piece(low - span + 1, span, terms_at(w, g));
    w->maps[first_block(w, g)] = map_of(sum.p, sum.q, 0);
}

// Room i of rooms of a stretch's digits each.
char* room_at(char* rooms, int i)
{
    return &rooms[std::size_t{kStretchDigits} * static_cast<std::size_t>(i)];
}

// A thread's room for the digits of a stretch where N is in a file: the run's room for the
// first thread that asks, and the rooms taken with the maps for the others.
char* stretch_room(BlockCount* w)
{
    if (w->source.text != nullptr)
        return nullptr;
    const int slot = w->next_buffer++;
    return slot == 0 ? w->room : room_at(w->buffers, slot - 1);
}

// Takes groups a stretch at a time until none is left, and does with each what w->pass says.
// An empty top group has no one-bits and maps U to itself.
void* walk_groups(void* context)
{
    auto* w = static_cast<BlockCount*>(context);
    char* buffer = stretch_room(w);
    DigitSum sum{0, 0, 0};
    const int stretch = stretch_groups(w->kernel.lanes);
    for (int g = w->next.fetch_add(stretch); g <= w->groups; g = w->next.fetch_add(stretch)) {
        const int last = stretch_last(w, g);
        if (g + stretch > w->groups && group_digits(w, w->groups) == 0) { // the top group, empty
            const int first = first_block(w, w->groups);
            const int blocks = group_blocks(w, w->groups);
            if (w->pass == Pass::count) {
                for (int i = first; i < first + blocks; ++i)
                    w->starts[i].r = 0;
            } else if (w->pass == Pass::map) {
                map_nothing(w->maps + first, blocks);
            }
        }
        if (last < g || (w->pass == Pass::terms && !read_for_terms(w, g, last)))
            continue; // nothing here, or no group that counts whose bits are not all alike
        DigitSum piece{0, 0, 0};
        const char* low = stretch_low(w, g, last, buffer, &piece);
        if (low == nullptr)
            break;
        sum = add_sums(sum, piece);
        if (w->pass == Pass::count && w->stretch_sums != nullptr)
            w->stretch_sums[g / stretch] = piece;
        for (int h = g; h <= last;
             ++h, low -= static_cast<std::ptrdiff_t>(w->kernel.lanes) * kBlockDigits) {
            if (w->pass == Pass::count)
                count_group_ones(w, h, low);
            else if (w->pass == Pass::map)
                map_group(w, h, low);
            else if (h >= w->terms_from && !equal_bits(w, h))
                sum_group_terms(w, h, low);
        }
    }
    std::atomic<std::uint64_t>* sums = w->sums[w->pass == Pass::count ? 0 : 1];
    sums[0] += sum.a;
    sums[1] += sum.f;
    sums[2] += sum.g;
    return nullptr;
}

// x! modulo kModulus where the block from s to s + length holds x (s < x <= s + length), from
// s! = below.
std::uint64_t factorial_within(std::uint64_t below, std::uint64_t s, std::uint64_t x)
{
    for (std::uint64_t i = s + 1; i <= x; ++i)
        below = below * i % kModulus;
    return below;
}

} // namespace

void map_blocks_portable(const char* low, int digits, const BlockStart* start, BlockMap* map)
{
    walk_lanes<4>(low, digits, start, map);
}

void map_block(const char* low, int digits, BlockStart start, BlockMap* map)
{
    walk_lanes<1>(low, digits, &start, map);
}

namespace {

// The sums of pass p of the walk.
DigitSum sums_of(const BlockCount* w, int p)
{
    return {w->sums[p][0], w->sums[p][1], w->sums[p][2]};
}

// Whether the count may sum terms rather than map every bit: where even one run of them costs
// no more than an eighth of a product a bit.
bool terms_may_pay(std::int64_t n, std::int64_t k)
{
    return terms_cost(n, k, 0, 0) <= n / 8;
}

// The first pass's sums of the stretches that the terms pass reads.
DigitSum first_sums_of_terms(const BlockCount* w)
{
    DigitSum sum{0, 0, 0};
    const int stretch = stretch_groups(w->kernel.lanes);
    for (int g = 0; g <= w->groups; g += stretch) {
        if (read_for_terms(w, g, stretch_last(w, g)))
            sum = add_sums(sum, w->stretch_sums[g / stretch]);
    }
    return sum;
}

// The count by terms (terms.h), once the first pass has counted each block's one-bits, where
// the bits that count are few enough that their terms cost less than an eighth of a product a
// bit: each group that holds some of them sums its terms, on the threads, as the second
// reading of N; a group whose bits are all alike, from its count alone, unread (the scan and
// the first pass read it). False, with nothing read, where the terms cost more.
bool count_by_terms(BlockCount* w, std::int64_t k, std::int64_t ones, int threads,
                    std::int64_t* count)
{
    const std::int64_t n = 4 * std::int64_t{w->len};
    if (!terms_may_pay(n, k))
        return false;
    std::int64_t span_ones = 0;
    std::int64_t span_zeros = 0;
    int low = w->blocks; // the lowest block that holds bits that count
    for (;; --low) {
        const auto block_ones = static_cast<std::int64_t>(w->starts[low].r);
        const int digits = block_digits(w, low);
        w->starts[low].z = static_cast<std::uint32_t>(span_ones); // the one-bits above it
        span_ones += block_ones;
        span_zeros += 4 * std::int64_t{digits} - block_ones;
        if (low == 0 || span_ones > k || span_zeros >= n - k)
            break;
    }
    if (terms_cost(n, k, span_ones, span_zeros) > n / 8)
        return false;
    w->terms_from = std::min(low / w->kernel.lanes, w->groups);
    run_pass(w, Pass::terms, threads);
    TermSum sum{0, 1};
    for (int g = w->terms_from; g <= w->groups; ++g) {
        const BlockMap& map = w->maps[first_block(w, g)];
        if (group_digits(w, g) == 0)
            continue;
        sum = add_terms(sum, equal_bits(w, g)
                                 ? terms_of_equal_bits(4 * std::int64_t{group_digits(w, g)},
                                                       group_ones(w, g) != 0, terms_at(w, g))
                                 : TermSum{map.a, map.b});
    }
    *count = count_from_terms(sum, ones == k);
    return true;
}

// The count by blocks, the walk's digits as it says; false when the file gave fewer digits
// than len (then count is not set).
bool count_walk(BlockCount* walk, std::int64_t k, int threads, std::int64_t* count)
{
    const int len = walk->len;
    const int blocks = walk->blocks;
    BlockStart* starts = walk->starts;
    const BlockMap* maps = walk->maps;
    const std::int64_t n = 4 * std::int64_t{len};
    run_pass(walk, Pass::count, threads);
    if (walk->short_read)
        return false;
    std::int64_t ones = 0;
    for (int i = 0; i <= blocks; ++i)
        ones += static_cast<std::int64_t>(starts[i].r);
    if (count_by_terms(walk, k, ones, threads, count))
        return !walk->short_read && first_sums_of_terms(walk) == sums_of(walk, 1);
    // r and z at each block's lower edge, as residues: k - ones and ones - k, plus the one-
    // and zero-bits below it.
    std::int64_t ones_below = 0;
    for (int i = 0; i <= blocks; ++i) {
        const auto block_ones = static_cast<std::int64_t>(starts[i].r);
        const std::int64_t s = 4 * block_low(walk, i);
        starts[i] = {static_cast<std::uint32_t>((k - ones + ones_below + kModulus) % kModulus),
                     static_cast<std::uint32_t>((ones - k + s - ones_below + kModulus) % kModulus),
                     static_cast<std::uint32_t>(s)};
        ones_below += block_ones;
    }
    run_pass(walk, Pass::map, threads);
    if (walk->short_read || sums_of(walk, 0) != sums_of(walk, 1))
        return false;

    // The join, from the lowest block up: U = 1 and 0! = 1 below them all. k! and (n - k)!
    // are taken on the way, from the factorial at the lower edge of the block that holds them.
    const auto k_u = static_cast<std::uint64_t>(k);
    const auto rest = static_cast<std::uint64_t>(n - k);
    std::uint64_t u = 1;
    std::uint64_t below = 1; // s! at the current block's lower edge
    std::uint64_t k_fact = 1;
    std::uint64_t rest_fact = 1;
    const std::uint64_t r_block = power_of_r(std::int64_t{4} * kBlockDigits);
    const std::uint64_t r_lanes = power_of_r(std::int64_t{4} * walk->top_lanes);
    for (int i = 0; i <= blocks; ++i) {
        const std::uint64_t s = starts[i].t;
        const std::uint64_t length = 4 * static_cast<std::uint64_t>(block_digits(walk, i));
        const std::uint64_t r_power = i < first_block(walk, walk->groups) ? r_block
                                      : i < blocks                        ? r_lanes
                                                   : power_of_r(static_cast<std::int64_t>(length));
        const std::uint64_t a = maps[i].a % kModulus * r_power % kModulus;
        const std::uint64_t b = maps[i].b % kModulus * r_power % kModulus;
        const std::uint64_t f = maps[i].f % kModulus * r_power % kModulus;
        if (k_u > s && k_u <= s + length)
            k_fact = factorial_within(below, s, k_u);
        if (rest > s && rest <= s + length)
            rest_fact = factorial_within(below, s, rest);
        u = (a * u + b * below % kModulus) % kModulus;
        below = below * f % kModulus;
    }
    const auto divisor = static_cast<std::int64_t>(k_fact * rest_fact % kModulus);
    *count = static_cast<std::int64_t>(
        u * static_cast<std::uint64_t>(mod_pow(divisor, kModulus - 2)) % kModulus);
    return true;
}

} // namespace

bool count_by_blocks(const DigitSource& source, std::int64_t k, const BlockKernel& kernel,
                     int threads, char* room, std::int64_t* count, DigitSum* sum)
{
    const int len = source.len;
    if (k < 0 || k > 4 * std::int64_t{len}) {
        *count = 0;
        return true;
    }
    const int groups = len / (kBlockDigits * kernel.lanes);
    const int blocks = (groups + 1) * kernel.lanes;
    // The top group's lanes as long as the kernel allows: 8 digits a step.
    const int top_lanes = (len - groups * kernel.lanes * kBlockDigits) / kernel.lanes / 8 * 8;
    const int stretches = groups / stretch_groups(kernel.lanes) + 1;
    threads = std::min(threads, stretches);
    // The starts, the maps and the sums of the stretches (kept only where the terms may be
    // summed), in one piece with the other threads' rooms for the digits of a file, are the one
    // memory that grows with N (24 bytes a block, 24 a stretch).
    const auto size = static_cast<std::size_t>(blocks) + 1;
    const std::size_t rooms = source.text == nullptr ? static_cast<std::size_t>(threads - 1) : 0;
    const std::size_t sums =
        terms_may_pay(4 * std::int64_t{len}, k) ? static_cast<std::size_t>(stretches) : 0;
    const std::size_t tables =
        size * (sizeof(BlockStart) + sizeof(BlockMap)) + sums * sizeof(DigitSum);
    void* memory = std::malloc(tables + rooms * std::size_t{kStretchDigits});
    if (memory == nullptr)
        return false;
    auto* starts = static_cast<BlockStart*>(memory);
    auto* maps = static_cast<BlockMap*>(static_cast<void*>(starts + size));
    auto* stretch_sums =
        sums == 0 ? nullptr : static_cast<DigitSum*>(static_cast<void*>(maps + size));
    std::fill(stretch_sums, stretch_sums + sums, DigitSum{0, 0, 0});
    char* buffers = rooms == 0 ? nullptr : static_cast<char*>(memory) + tables;
    BlockCount walk{source,  len,          kernel,      groups, blocks,  top_lanes,
                    starts,  maps,         Pass::count, 0,      k,       nullptr,
                    buffers, stretch_sums, {0},         {0},    {false}, {}};
    walk.room = room; // written into by the thread that takes it
    const bool counted = count_walk(&walk, k, threads, count);
    if (source.text == nullptr)
        *sum = sums_of(&walk, 0);
    std::free(memory);
    return counted;
}

std::int64_t count_popcount_upto_blocks(const char* digits, int len, std::int64_t k,
                                        const BlockKernel& kernel, int threads)
{
    std::int64_t count = 0;
    DigitSum unused{0, 0, 0};
    if (count_by_blocks(digits_in_memory(digits, len), k, kernel, threads, nullptr, &count,
                        &unused))
        return count;
    // Without memory for the maps, the walk in one chain.
    return count_popcount_upto_digits(digits, len, ones_of_digits(digits, len), k);
}
