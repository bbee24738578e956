// The modular arithmetic, the digit conversion and the count, called in-process.
#include "address_sanitizer.h"
#include "address_space.h"
#include "blocks.h"
#include "combinatorics.h"
#include "count.h"
#include "digits.h"
#include "kernels.h"
#include "popcount_cases.h"
#include "popcount_upto.h"
#include "random.h"
#include "read_faults.h"
#include "run_captured.h"
#include "terms.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(Tables, FirstEntriesAndLastEntries)
{
    EXPECT_EQ(fact[0], 1);
    EXPECT_EQ(fact[1], 1);
    EXPECT_EQ(fact[2], 2);
    EXPECT_EQ(inv_fact[0], 1);
    EXPECT_EQ(inv_fact[1], 1);
    EXPECT_EQ(inv_fact[2], 499'122'177);
    EXPECT_EQ(fact[kMaxFactorial], 734'256'002);
    EXPECT_EQ(inv_fact[kMaxFactorial], 515'779'959);
}

TEST(Tables, EveryEntryIsAResidueAndInvertsItsFactorial)
{
    for (std::size_t i = 0; i <= kMaxFactorial; ++i) {
        ASSERT_TRUE(fact[i] >= 0 && fact[i] < kModulus) << i;
        ASSERT_TRUE(inv_fact[i] >= 0 && inv_fact[i] < kModulus) << i;
        ASSERT_EQ(fact[i] * inv_fact[i] % kModulus, 1) << i;
    }
}

struct PowCase {
    std::int64_t base, exponent, expected;
};

TEST(ModPow, Cases)
{
    constexpr std::int64_t p = kModulus;
    const PowCase cases[] = {
        {0, 0, 1},
        {5, 0, 1},
        {-7, 0, 1},
        {p, 0, 1},
        {0, 1, 0},
        {0, 12345, 0},
        {2, 10, 1024},
        {7, p - 1, 1},
        {3, p - 2, 332'748'118},
        {p + 5, 1, 5},
        {2 * p + 7, 2, 49},
        {p, 3, 0},
        {-2, 3, -8},
        {-2, 2, 4},
        {-p - 2, 3, -8},
        {INT64_MAX, 2, 141'082'460}, // beyond the domain, yet no overflow: 466,025,954^2 mod p
    };
    for (const auto& c : cases)
        EXPECT_EQ(mod_pow(c.base, c.exponent), c.expected) << c.base << "^" << c.exponent;
}

TEST(Tables, BinomialMatchesPascalsTriangle)
{
    std::vector<std::int64_t> row{1};
    for (std::int64_t n = 0; n <= 400; ++n) {
        for (std::int64_t r = 0; r <= n; ++r)
            ASSERT_EQ(binomial(n, r), row[static_cast<std::size_t>(r)]) << n << " " << r;
        std::vector<std::int64_t> next(row.size() + 1, 1);
        for (std::size_t r = 1; r < row.size(); ++r)
            next[r] = (row[r - 1] + row[r]) % kModulus;
        row = next;
    }
}

TEST(Tables, BinomialCases)
{
    for (std::int64_t n = 0; n <= kMaxFactorial; ++n) {
        ASSERT_EQ(binomial(n, 0), 1) << n;
        ASSERT_EQ(binomial(n, n), 1) << n;
    }
    EXPECT_EQ(binomial(4, 3), 4);
    EXPECT_EQ(binomial(50'000, 1), 50'000);
    EXPECT_EQ(binomial(50'000, 25'000), 433'935'456);
    EXPECT_EQ(binomial(3, 5), 0);
    EXPECT_EQ(binomial(1, 2), 0);
    EXPECT_EQ(binomial(60'000, 70'000), 0); // r > n reads no table, whatever n
    // Outside the domain the tables are not read out of range.
    EXPECT_EQ(binomial(5, -1), 0);
    EXPECT_EQ(binomial(60'000, 3), 0);
}

// len digits drawn from random, each one of alphabet's.
[[maybe_unused]] std::string random_digits(std::size_t len, Random* random,
                                           const std::string& alphabet = "0123456789abcdef")
{
    std::string digits(len, '0');
    std::generate(digits.begin(), digits.end(),
                  [&] { return alphabet[next_random(random) % alphabet.size()]; });
    return digits;
}

// The entries of a table of kernels that this processor can run.
template <typename Entry> std::vector<Entry> runnable(std::span<const Entry> table)
{
    std::vector<Entry> entries;
    std::copy_if(table.begin(), table.end(), std::back_inserter(entries), [](const Entry& entry) {
        return platform::has_all(platform::processor_features(), entry.needs);
    });
    return entries;
}

// The bits of digits, and how many of them hex_to_bits said are one.
std::pair<std::string, std::int64_t> to_bits(const std::string& digits)
{
    std::vector<char> bits(4 * digits.size() + 1, 'x');
    const std::int64_t ones =
        hex_to_bits(digits.data(), static_cast<int>(digits.size()), bits.data());
    return {bits.data(), ones};
}

// The count by both walks, by the sum of terms (where it costs little) and by the blocks with
// every kernel, on one and two threads, which must all agree; the digits' walk and the terms
// are told the one-bits.
std::int64_t count_every_way(const std::string& digits, std::int64_t k)
{
    const auto len = static_cast<int>(digits.size());
    const auto [bits, ones] = to_bits(digits);
    const std::int64_t from_digits = count_popcount_upto_digits(digits.data(), len, ones, k);
    const std::int64_t n = 4 * std::int64_t{len};
    if (k < 0 || k > n || terms_cost(n, k, ones, n - ones) <= 16 * n) { // where they cost little
        EXPECT_EQ(count_popcount_upto_terms(digits.data(), len, ones, k), from_digits)
            << "terms on " << digits.substr(0, 16) << " (" << len << " digits), k = " << k;
    }
    if (len <= kStaticHexDigits) {
        const std::int64_t with_tables = count_popcount_upto(bits.data(), 4 * len, k);
        EXPECT_EQ(with_tables, from_digits)
            << "the two walks on " << digits.substr(0, 16) << " (" << len << " digits), k = " << k;
    }
    BlockKernel kernels[kMostKernels];
    const int kernel_count = block_kernels_for(platform::processor_features(), kernels);
    for (int i = 0; i < kernel_count; ++i) {
        for (const int threads : {1, 2}) {
            EXPECT_EQ(count_popcount_upto_blocks(digits.data(), len, k, kernels[i], threads),
                      from_digits)
                << "blocks, " << kernels[i].name << ", " << threads << " threads, on "
                << digits.substr(0, 16) << " (" << len << " digits), k = " << k;
        }
    }
    return from_digits;
}

TEST(HexToBits, EveryKindOfCharacter)
{
    const std::pair<std::string, std::string> cases[] = {
        {"0", "0000"},
        {"9", "1001"},
        {"A", "1010"},
        {"F", "1111"},
        {"a", "1010"},
        {"f", "1111"},
        {"1F", "00011111"},
        {"ABCD", "1010101111001101"},
        {"abcd", "1010101111001101"},
        {"-", "1101"},
        {"G", "0000"},
        {"g", "0000"},
        {"z", "0011"},
        {"@", "1001"},
        {"\xff", "1111"},
        {"\x80", "0000"},
        {"", ""},
        {std::string(1, '\0'), "0000"}, // a NUL inside len converts like any other code
    };
    for (const auto& [digits, expected] : cases) {
        const auto [bits, ones] = to_bits(digits);
        EXPECT_EQ(bits, expected) << "digits of length " << digits.size();
        EXPECT_EQ(ones, std::count(expected.begin(), expected.end(), '1')) << expected;
    }
}

// Each way of finding the end of a digit string stops at the first blank or NUL, wherever it
// stands in a word, a vector or the tail after them, and passes every other byte.
TEST(EndOfDigits, TheFirstBlankOrNulInEveryPlace)
{
    for (const BitsEntry& way : runnable(bit_writer_table())) {
        for (int c = 0; c < 256; ++c) {
            const bool ends = c == 0 || c == ' ' || (c >= '\t' && c <= '\r');
            for (const std::size_t at : {0U, 1U, 7U, 8U, 31U, 32U, 33U, 63U, 64U, 69U}) {
                std::string text(71, 'F');
                text[at] = static_cast<char>(c);
                text[70] = ' '; // in the tail, after two vectors
                const char* found = way.end_of(text.data(), text.data() + 70);
                EXPECT_EQ(found - text.data(), ends ? static_cast<std::ptrdiff_t>(at) : 70)
                    << way.name << ", byte " << c << " at " << at;
            }
        }
    }
}

// Every byte in every place of an eight-byte word and of a vector, and words followed by a
// tail: the bits and the one-bits of each way of writing them, and the one-bits of each block
// kernel (past the steps after which each sums its bytes), agree with nibble, one character at
// a time.
TEST(HexToBits, EveryByteInEveryPlaceOfAWord)
{
    std::string digits;
    for (int round = 0; round < 33; ++round) {
        for (int c = 0; c < 256; ++c)
            digits += static_cast<char>(c);
        digits += 'a'; // shifts the next round by one place
    }
    for (const int len : {static_cast<int>(digits.size()), 7, 8, 9, 15, 17, 31, 32, 33, 71, 2015,
                          2016, 2017, 4031, 4032, 4033, 4097}) {
        std::string want;
        std::int64_t want_ones = 0;
        for (int j = 0; j < len; ++j) {
            const unsigned v = nibble(digits[static_cast<std::size_t>(j)]);
            for (int b = 3; b >= 0; --b)
                want += ((v >> b) & 1) != 0 ? '1' : '0';
            want_ones += std::popcount(v);
        }
        for (const BitsEntry& way : runnable(bit_writer_table())) {
            std::vector<char> bits(4 * static_cast<std::size_t>(len) + 1, 'x');
            EXPECT_EQ(way.to_bits(digits.data(), len, bits.data()), want_ones)
                << len << " digits, " << way.name;
            EXPECT_EQ(std::string(bits.data()), want) << len << " digits, " << way.name;
        }
        EXPECT_EQ(ones_of_digits(digits.data(), len), want_ones) << len << " digits";
        for (const BlockEntry& kernel : runnable(block_kernel_table()))
            EXPECT_EQ(kernel.kernel.ones(digits.data(), len), want_ones)
                << len << " digits, " << kernel.kernel.name;
    }
}

// The weighted sums of every way are their definition, a byte at a time, for runs of every
// length around the kernels' steps and from any index; the sums of the pieces of a string,
// cut anywhere, add up to those of the whole; and a byte changed in any place, or two
// different bytes swapped at any distance (in the same place of two words included, the
// hardest case: two digits 'A' and 'a', 32 apart, in the top byte of words a power of two
// apart), changes them.
TEST(WeightedSum, IsItsDefinitionAddsUpAndSeesEveryChangeAndSwap)
{
    Random random{11};
    std::string bytes(20'000, '\0');
    std::generate(bytes.begin(), bytes.end(),
                  [&random] { return static_cast<char>(next_random(&random) % 256); });
    const auto defined = [](const std::string& text, long long from, std::size_t count) {
        DigitSum sum{0, 0, 0};
        for (std::size_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::uint64_t>(from) + i;
            const std::uint64_t w = std::uint64_t{static_cast<unsigned char>(text[i])}
                                    << 8 * (at % 8);
            sum.a += w;
            sum.f += (at / 8 + 1) * w;
            sum.g += (at / 8 + 1) * std::rotl(w, 32);
        }
        return sum;
    };
    const auto whole = [](SumDigits way, const std::string& text) {
        DigitSum sum{0, 0, 0};
        way(text.data(), 0, static_cast<int>(text.size()), &sum);
        return sum;
    };
    for (const BitsEntry& way : runnable(bit_writer_table())) {
        const SumDigits sum_of = way.sum;
        for (const int count : {0, 1, 7, 8, 9, 31, 32, 33, 39, 4095, 4096, 4097, 20'000}) {
            for (const long long from : {0LL, 5LL, 8LL, 249'561'088LL - count}) {
                DigitSum sum{0, 0, 0};
                sum_of(bytes.data(), from, count, &sum);
                EXPECT_TRUE(sum == defined(bytes, from, static_cast<std::size_t>(count)))
                    << way.name << ", " << count << " bytes from " << from;
            }
        }
        const auto n = static_cast<int>(bytes.size());
        for (const int cut : {1, 8, 4096, 12'345, 19'999}) {
            DigitSum sum{0, 0, 0};
            sum_of(bytes.data(), 0, cut, &sum);
            sum_of(bytes.data() + cut, cut, n - cut, &sum);
            EXPECT_TRUE(sum == whole(sum_of, bytes)) << way.name << ", cut at " << cut;
        }
        const DigitSum before = whole(sum_of, bytes);
        for (std::size_t at = 0; at < 64; ++at) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ 0x80);
            EXPECT_FALSE(whole(sum_of, changed) == before) << way.name << ", byte " << at;
        }
        for (const std::size_t distance : {1U, 7U, 8U, 16U, 64U, 256U, 4096U, 8192U, 16'384U}) {
            std::string swapped = bytes;
            std::size_t at = 3;
            while (swapped[at] == swapped[at + distance])
                ++at;
            std::swap(swapped[at], swapped[at + distance]);
            EXPECT_FALSE(whole(sum_of, swapped) == before)
                << way.name << ", bytes " << distance << " apart swapped";
        }
        std::string digits(20'000, '0');
        for (std::size_t words = 1; 8 * words + 7 < digits.size(); words *= 2) {
            for (const std::size_t place : {0U, 3U, 4U, 7U}) {
                std::string a = digits;
                a[place] = 'A';
                a[place + 8 * words] = 'a';
                std::string b = digits;
                b[place] = 'a';
                b[place + 8 * words] = 'A';
                EXPECT_FALSE(whole(sum_of, a) == whole(sum_of, b))
                    << way.name << ", place " << place << ", " << words << " words apart";
            }
        }
    }
}

// What a processor with each set of features is given: of each table, the first entry whose
// needs it has, and of the block kernels every entry whose needs it has, in the table's order;
// with nothing, the portable ones. (Only the choice: this processor may not run them all.)
TEST(BlockKernels, EachProcessorIsGivenTheFirstItCanRun)
{
    const std::span<const BlockEntry> blocks = block_kernel_table();
    const std::span<const BitsEntry> writers = bit_writer_table();
    for (platform::Features f = 0; f <= platform::kAllFeatures; ++f) {
        const Kernels chosen = choose_kernels(f);
        std::size_t first = 0;
        while (!platform::has_all(f, blocks[first].needs))
            ++first;
        EXPECT_EQ(chosen.blocks.map, blocks[first].kernel.map) << "features " << f;
        std::size_t writer = 0;
        while (!platform::has_all(f, writers[writer].needs))
            ++writer;
        EXPECT_EQ(chosen.to_bits, writers[writer].to_bits) << "features " << f;
        EXPECT_EQ(chosen.sum, writers[writer].sum) << "features " << f;
        BlockKernel kernels[kMostKernels];
        const int count = block_kernels_for(f, kernels);
        int at = 0;
        for (const BlockEntry& entry : blocks) {
            if (platform::has_all(f, entry.needs)) {
                ASSERT_LT(at, count) << "features " << f;
                EXPECT_EQ(kernels[at++].map, entry.kernel.map) << "features " << f;
            }
        }
        EXPECT_EQ(at, count) << "features " << f;
    }
    const Kernels none = choose_kernels(0);
    EXPECT_EQ(none.blocks.map, map_blocks_portable);
    EXPECT_EQ(none.to_bits, hex_to_bits);
}

// Every kernel maps blocks exactly as the portable one does, residues before reduction
// included, from starts anywhere among the residues (near the modulus too).
TEST(BlockKernels, MapAsThePortableKernel)
{
    Random random{7};
    const auto next = [&random] { return next_random(&random); };
    BlockKernel kernels[kMostKernels];
    const int kernel_count = block_kernels_for(platform::processor_features(), kernels);
    constexpr int kBlocks = kMostLanes;
    for (const int digits : {8, 16, 2048}) {
        std::string text(kBlocks * static_cast<std::size_t>(digits), '0');
        std::generate(text.begin(), text.end(),
                      [&next] { return "0123456789abcdefABCDEF-xZ\x80\xff"[next() % 27]; });
        const char* low = text.data() + text.size() - 1;
        BlockStart starts[kBlocks];
        const auto below = [&next](std::uint64_t bound) {
            return static_cast<std::uint32_t>(next() % bound);
        };
        for (auto& start : starts) {
            const auto near_top = static_cast<std::uint32_t>(kModulus - 1 - next() % 3);
            start = {next() % 2 != 0 ? near_top : below(kModulus),
                     next() % 2 != 0 ? near_top : below(kModulus), below(kModulus - 70'000)};
        }
        BlockMap want[kBlocks];
        for (int w = 0; w < kBlocks; w += 4)
            map_blocks_portable(low - std::ptrdiff_t{w} * digits, digits, starts + w, want + w);
        for (int i = 0; i < kernel_count; ++i) {
            ASSERT_EQ(kBlocks % kernels[i].lanes, 0) << kernels[i].name;
            BlockMap got[kBlocks];
            for (int w = 0; w < kBlocks; w += kernels[i].lanes)
                kernels[i].map(low - std::ptrdiff_t{w} * digits, digits, starts + w, got + w);
            for (int w = 0; w < kBlocks; ++w) {
                EXPECT_EQ(got[w].a, want[w].a) << kernels[i].name << ", lane " << w;
                EXPECT_EQ(got[w].b, want[w].b) << kernels[i].name << ", lane " << w;
                EXPECT_EQ(got[w].f, want[w].f) << kernels[i].name << ", lane " << w;
            }
        }
        // One block alone, as the top of a count is mapped, is lane 0 of the four.
        BlockMap alone;
        map_block(low, digits, starts[0], &alone);
        EXPECT_EQ(alone.b, want[0].b);
        EXPECT_EQ(alone.f, want[0].f);
    }
}

// Lengths at the edges of a block (2,048 digits) and of a group of four, eight and sixteen blocks,
// each with k at the ends, around the one-bits, and where k runs out inside a lower block.
// Without memory for the maps (here the address space ends 512 KiB past what the process
// holds, and the maps of 60,000,000 digits need 0.7 MiB), the walk counts: the same count.
TEST(CountPopcountUptoBlocks, WithoutMemoryForTheMapsTheWalkCounts)
{
#if defined(__linux__) && defined(__x86_64__) // no emulator's address space to share
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit";
    std::string digits(60'000'000, '0'); // NOLINT(bugprone-string-constructor): meant long
    for (std::size_t i = 0; i < digits.size(); i += 7)
        digits[i] = "13579bdf"[i % 8];
    const auto len = static_cast<int>(digits.size());
    const std::int64_t k = 90'000'000;
    const std::int64_t expected = count_popcount_upto_blocks(
        digits.data(), len, k, {"portable", map_blocks_portable, 4, ones_of_digits}, 1);

    const long held_kib = held_address_space_kib();
    ASSERT_GT(held_kib, 0);
    rlimit before{};
    ASSERT_TRUE(limit_address_space(held_kib + 512, &before));
    // What the maps would need (a start and a map for each of 29,301 blocks): none to be had.
    void* probe = std::malloc(29'301 * (sizeof(BlockStart) + sizeof(BlockMap)));
    const std::int64_t count = count_popcount_upto_blocks(
        digits.data(), len, k, {"portable", map_blocks_portable, 4, ones_of_digits}, 1);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    EXPECT_EQ(probe, nullptr);
    std::free(probe);
    EXPECT_EQ(count, expected);
#else
    GTEST_SKIP() << "an address-space limit on Linux x86-64";
#endif
}

// Lengths at the edges of blocks and groups of four and of 32, and of the top group's lanes:
// none (65,600 for 32 lanes), all of it (2,048 and 8,192), or with digits above them.
TEST(CountPopcountUptoBlocks, EdgesOfBlocksAndGroups)
{
    Random random{11};
    const auto next = [&random] { return next_random(&random); };
    for (const int len : {2047, 2048, 2049, 8191, 8192, 8193, 16383, 16384, 16385, 24577, 32767,
                          32768, 32769, 40961, 65600, 66309}) {
        std::string digits(static_cast<std::size_t>(len), '0');
        std::generate(digits.begin(), digits.end(),
                      [&next] { return "0123456789abcdefABCDEF"[next() % 22]; });
        const std::int64_t ones = to_bits(digits).second;
        for (const std::int64_t k : {std::int64_t{0}, std::int64_t{1}, ones / 3, ones, ones + 1,
                                     4 * std::int64_t{len} - 1, 4 * std::int64_t{len}})
            count_every_way(digits, k); // which compares the walks and the kernels
    }
}

// Long numbers whose bits that count, at either edge of k, are a few at the top, or run far
// down (a long run of F or of 0 at the top, few other digits): each k near an edge and around
// the one-bits, by every way, the blocks summing terms where they cost little.
TEST(CountPopcountUptoBlocks, AtEitherEdgeOfKTheBitsThatCount)
{
    Random random{13};
    const auto next = [&random] { return next_random(&random); };
    const int len = 20'000;
    const std::int64_t n = 4 * std::int64_t{len};
    std::string sparse_f(len, 'F');
    std::string sparse_zero(len, '0');
    for (int i = 0; i < 40; ++i) {
        sparse_f[next() % len] = "0123456789abcde"[next() % 15];
        sparse_zero[next() % len] = "123456789ABCDEF"[next() % 15];
    }
    const std::string mixed = random_digits(len, &random, "0123456789abcdefABCDEF");
    for (const std::string& digits :
         {std::string(len, 'F'), std::string(len, 'f'), "1" + std::string(len - 1, '0'),
          std::string(len / 2, '0') + std::string(len - len / 2, 'F'), sparse_f, sparse_zero,
          mixed}) {
        const std::int64_t ones = to_bits(digits).second;
        for (const std::int64_t k :
             {std::int64_t{0}, std::int64_t{1}, std::int64_t{3}, std::int64_t{40}, ones - 1, ones,
              ones + 1, n - 40, n - 3, n - 1, n})
            count_every_way(digits, k);
    }
}

// Every count of the table, by every walk, and the bits of its N.
TEST(CountPopcountUpto, Cases)
{
    for (const CountCase& c : count_cases()) {
        EXPECT_EQ(count_every_way(c.digits, c.k), c.count)
            << c.digits.substr(0, 16) << " (" << c.digits.size() << " digits), k = " << c.k;
        EXPECT_EQ(to_bits(c.digits).first, c.bits) << c.digits.substr(0, 16);
    }
}

// Characters that are no hexadecimal digits, read by the same fixed rule by both walks.
TEST(CountPopcountUptoDigits, ReadsEveryByteAsTheBitsDo)
{
    std::string digits;
    for (int c = 1; c < 256; ++c)
        digits += static_cast<char>(c); // every byte but NUL, once
    for (const std::int64_t k : {0, 1, 100, 510, 511, 1019, 1020, 1021})
        count_every_way(digits, k); // which compares the walks
}

// Every N below 2^12, written with three digits, against a direct count of one-bits.
TEST(CountPopcountUpto, AgreesWithBruteForceBelow4096)
{
    std::vector<std::int64_t> running(14, 0); // x in 0..N with k one-bits, for each k
    for (unsigned n = 0; n < 4096; ++n) {
        ++running[static_cast<std::size_t>(std::popcount(n))];
        char digits[4];
        std::snprintf(digits, sizeof digits, n % 2 != 0 ? "%03X" : "%03x", n);
        for (std::int64_t k = 0; k <= 13; ++k)
            ASSERT_EQ(count_every_way(digits, k), running[static_cast<std::size_t>(k)])
                << "N = " << n << ", k = " << k;
    }
}

// Whole runs in-process, from standard input and from operands: each run starts afresh, so
// the second of each gives what the first gave.
TEST(PopcountUptoRun, TwoRunsInOneProcessGiveTheSameOutput)
{
    const std::string input = "1F 3\n";
    const auto on_stdin = [](std::FILE* in, std::FILE* out, std::FILE* err) {
        return run_popcount_upto(fileno(in), out, err);
    };
    const auto on_operands = [](std::FILE*, std::FILE* out, std::FILE* err) {
        return run_popcount_upto_operands("1F", "3", out, err);
    };
    for (int round = 0; round < 2; ++round) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
        for (const Captured& c :
             {run_captured(on_stdin, bytes, input.size()), run_captured(on_operands, bytes, 0)}) {
            EXPECT_EQ(c.status, 0) << "run " << round + 1;
            EXPECT_EQ(c.out, "10\n") << "run " << round + 1;
            EXPECT_EQ(c.err, "1F=00011111\n") << "run " << round + 1;
        }
    }
}

} // namespace

namespace {

#ifndef _WIN32
// A whole run on input as a regular file (see run_captured), with plan's fault at its chosen
// positioned read of that file; *reads receives how many the run made, and *offset where it
// left the file.
Captured run_on_file(const std::string& input, ReadFaultPlan plan = {}, long* reads = nullptr,
                     long* offset = nullptr, bool quiet = false,
                     const PopcountSettings& settings = {}, long* plain_reads = nullptr)
{
    return run_captured(
        [&plan, reads, quiet, &settings, plain_reads](std::FILE* in, std::FILE* out,
                                                      std::FILE* err) {
            plan.fd = fileno(in);
            plan_read_fault(plan);
            const int status = run_popcount_upto(fileno(in), out, err, quiet, settings);
            if (reads != nullptr)
                *reads = positioned_reads();
            if (plain_reads != nullptr)
                *plain_reads = plain_reads_made();
            plan_read_fault({});
            return status;
        },
        reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), offset);
}

// A whole run on bytes that come through a pipe, as from a program before it: the input is
// never a file there, so N is read into memory.
Captured run_on_pipe(const std::string& input, bool quiet = false,
                     const PopcountSettings& settings = {})
{
    return run_captured_on_pipe(
        [quiet, &settings](int in, std::FILE* out, std::FILE* err) {
            return run_popcount_upto(in, out, err, quiet, settings);
        },
        input);
}

// A file with at least the settings' bytes left is read where it stands (positioned reads),
// one byte fewer is read into memory: at, just below and just above the threshold, lowered, the
// same run as through a pipe. N is counted on threads from the settings' digits on, lowered
// too: at, just below and just above, in a file and through a pipe, k in the middle and at an
// edge, the same count as on one thread.
TEST(PopcountUptoRun, AtEachThresholdTheSameRun)
{
#ifdef __linux__
    Random random{17};
    const std::string input = random_digits(13'000, &random) + " 3\n";
    const Captured piped = run_on_pipe(input);
    for (const long long left : {-1LL, 0LL, 1LL}) {
        PopcountSettings settings;
        settings.in_place_from = static_cast<long long>(input.size()) - left;
        long reads = 0;
        const Captured file = run_on_file(input, {}, &reads, nullptr, false, settings);
        EXPECT_EQ(file.status, 0) << left;
        EXPECT_EQ(file.out, piped.out) << left;
        EXPECT_TRUE(file.err == piped.err) << left;
        EXPECT_EQ(reads > 0, left >= 0) << "in place " << left << " bytes past the threshold";
    }
    const int threaded_from = 20'000;
    for (const int len : {threaded_from - 1, threaded_from, threaded_from + 1}) {
        const std::string digits = random_digits(static_cast<std::size_t>(len), &random);
        for (const std::int64_t k : {std::int64_t{3}, 2 * std::int64_t{len}}) {
            const std::string text = digits + " " + std::to_string(k) + "\n";
            PopcountSettings settings;
            settings.threaded_from = threaded_from;
            settings.in_place_from = 1;
            const Captured one = run_on_pipe(text, true);
            for (const Captured& c : {run_on_pipe(text, true, settings),
                                      run_on_file(text, {}, nullptr, nullptr, true, settings)}) {
                EXPECT_EQ(c.status, 0) << len << " digits, k = " << k;
                EXPECT_EQ(c.out, one.out) << len << " digits, k = " << k;
            }
        }
    }
#else
    GTEST_SKIP() << "positioned reads are counted on Linux";
#endif
}
#endif

// At an edge of k the second pass reads only the stretches of 64 KiB of digits that hold bits
// that count, and of them only those whose bits are not all alike: an N of F is read again
// nowhere, with k = 3 (four bits count) as with k = 4 len - 3 (every bit counts), where an N
// of F with an E in each stretch and a k that lets every one-bit count reads each stretch once
// more. Each count as through a pipe, and the two of F the closed form C(4 len, 3). One
// thread, so that the reads are counted alike in each run.
TEST(PopcountUptoRun, AtAnEdgeOfKTheSecondReadingTakesOnlyTheBitsThatCount)
{
#ifdef __linux__
    const int len = 600'000;
    const long stretches = (len + 65'535) / 65'536;
    std::string some_e(len, 'F');
    for (int i = 100; i < len; i += 65'536)
        some_e[static_cast<std::size_t>(i)] = 'E';
    const std::int64_t n = 4 * std::int64_t{len};
    struct Case {
        std::string digits;
        std::int64_t k;
    };
    const Case cases[] = {
        {std::string(len, 'F'), 3}, {std::string(len, 'F'), n - 3}, {some_e, n - 1 - stretches}};
    PopcountSettings one_thread;
    one_thread.threaded_from = kMaxHexDigits + 1;
    long reads[3] = {0, 0, 0};
    std::string outs[3];
    for (int i = 0; i < 3; ++i) {
        const std::string text = cases[i].digits + " " + std::to_string(cases[i].k) + "\n";
        const Captured file = run_on_file(text, {}, &reads[i], nullptr, true, one_thread);
        EXPECT_EQ(file.status, 0) << "case " << i;
        EXPECT_EQ(file.out, run_on_pipe(text, true).out) << "case " << i;
        outs[i] = file.out;
    }
    const std::int64_t c3 =
        n * (n - 1) / 2 % kModulus * (n - 2) % kModulus * mod_pow(3, kModulus - 2) % kModulus;
    EXPECT_EQ(outs[0], std::to_string(c3) + "\n");
    EXPECT_EQ(outs[1], outs[0]);
    EXPECT_EQ(reads[1], reads[0]);
    EXPECT_EQ(reads[2] - reads[0], stretches) << reads[0] << " and " << reads[2] << " reads";
#else
    GTEST_SKIP() << "positioned reads are counted on Linux";
#endif
}

// A file of more than a megabyte whose N is long is read where it stands, and a pipe is read
// into memory: both give the same streams and status on every form of input that follows or
// surrounds N, and the file is left just after the blank that ends k. Quiet, both give the
// same count or refusal without the line.
TEST(PopcountUptoRun, AFileReadWhereItStandsAsAPipeIsRead)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows every input is read into memory";
#else
    Random random{3};
    const std::string n = random_digits(1'100'000, &random, "0123456789abcdefABCDEF");
    std::string with_nul = n;
    with_nul[600'000] = '\0';
    struct Case {
        std::string input;
        long offset; // where the file is left, or -1 when not checked
    };
    const Case cases[] = {
        {n + " 2200000\n", static_cast<long>(n.size()) + 9},
        {n + " 3\n", static_cast<long>(n.size()) + 3}, // k at either edge: terms
        {n + " 4399997\n", -1},
        {std::string(n.size(), 'F') + " 4399997\n", -1},
        {"\n\n \t" + n + "  \t 5 tail", static_cast<long>(n.size()) + 10},
        {n + " -1 ", -1},
        {n + " 4400001\n", -1},
        {n + " x\n", -1},
        {n + "\n", -1},          // k missing
        {n, -1},                 // N up to the end of input
        {with_nul + " 7\n", -1}, // the digits end at the NUL
        {std::string(12'500, 'F') + std::string(1 << 20, ' ') + " 3\n", -1}, // the tables' N
        {n + " 99999999999999999999999\n", -1},
        {std::string(70'000, ' ') + n + " 5\n", -1}, // blanks past the first read before N
        // N's last digit is the second read's first byte: fewer digits there than the rest of
        // the eight-byte word that the three blanks before N leave.
        {"   " + n.substr(0, 65'534) + " 5\n", -1},
        {"\xEF\xBB\xBF" + n + " 3\n", static_cast<long>(n.size()) + 6}, // a UTF-8 mark
        {"\xFF\xFE" + n + " 3\n", -1},                                  // a UTF-16 one
        {n + " \xEF\xBB\xBF"
             "5\n",
         -1}, // marks after N are no marks: k is not a number
        {n + " \xFF\xFE"
             "5\n",
         -1},
    };
    for (const auto& c : cases) {
        long offset = 0;
        const Captured file = run_on_file(c.input, {}, nullptr, &offset);
        const Captured piped = run_on_pipe(c.input);
        const std::string tail =
            c.input.substr(c.input.size() - std::min<std::size_t>(c.input.size(), 12));
        EXPECT_EQ(file.status, piped.status) << "input ending in " << tail;
        EXPECT_EQ(file.out, piped.out) << "input ending in " << tail;
        EXPECT_TRUE(file.err == piped.err)
            << "input ending in " << tail << ": standard error differs";
        if (c.offset >= 0) {
            EXPECT_EQ(offset, c.offset) << "input ending in " << tail;
        }
        const Captured quiet_file = run_on_file(c.input, {}, nullptr, nullptr, true);
        const Captured quiet_pipe = run_on_pipe(c.input, true);
        for (const Captured* quiet : {&quiet_file, &quiet_pipe}) {
            EXPECT_EQ(quiet->status, piped.status) << "quiet, input ending in " << tail;
            EXPECT_EQ(quiet->out, piped.out) << "quiet, input ending in " << tail;
            EXPECT_TRUE(quiet->err == (piped.status == 0 ? "" : piped.err))
                << "quiet, input ending in " << tail;
        }
    }
    EXPECT_EQ(run_on_file(cases[0].input).err.substr(0, 20), n.substr(0, 20));
#endif
}

// A file whose N holds more digits than the limit is refused as the run that reads a copy
// refuses it, without a copy (the suite of the programs checks the memory), and left where
// that run leaves it: after the blank that ends the token, after the byte that shows the
// token longer than a token may be, or at the end of the file.
TEST(PopcountUptoRun, AFileWhoseNumberIsPastTheLimitIsRefusedWhereItStands)
{
#ifdef __linux__
    const long over = kMaxHexDigits + 1;
    const struct {
        long lead;        // blanks before N
        long length;      // N's
        std::string tail; // after N
        long offset;
    } cases[] = {
        {0, over, " 3\n", over + 1},
        {0, over, "", over},
        {0, kInputCapacity + 5, " 3\n", kInputCapacity},
        {0, kInputCapacity - 1, " 3\n", kInputCapacity},
        // The limit met a few bytes into a read, the token going on past what a token may hold.
        {65'533, kMaxHexDigits + 20, " 3\n", 65'533 + kInputCapacity},
    };
    for (const auto& c : cases) {
        std::string input(static_cast<std::size_t>(c.lead), ' ');
        input.append(static_cast<std::size_t>(c.length), 'F');
        input += c.tail;
        long offset = 0;
        long reads = 0;
        const Captured r = run_on_file(input, {}, &reads, &offset);
        EXPECT_EQ(r.status, 1) << c.length;
        EXPECT_EQ(r.out, "") << c.length;
        EXPECT_EQ(r.err, "popcount_upto: number longer than 249561088 hexadecimal digits\n")
            << c.length;
        EXPECT_EQ(offset, c.offset) << c.length;
        if (c.lead == 0)
            continue;
        // The last read, which looks for the token's end, fails: the reading into memory
        // refuses the same, and leaves the file in the same place.
        const Captured failed =
            run_on_file(input, {-1, reads - 1, ReadFault::fail, 0}, nullptr, &offset);
        EXPECT_EQ(failed.err, r.err);
        EXPECT_EQ(offset, c.offset);
    }
#else
    GTEST_SKIP() << "memfd_create is Linux's";
#endif
}

// A file that shrinks while it is read where it stands: no crash, and the run of the file as it
// was or as it became, or a refusal (the line cut short, then one line that says why).
TEST(PopcountUptoRun, AFileThatShrinksWhileReadIsNoCrash)
{
#ifdef __linux__
    // NOLINTNEXTLINE(bugprone-string-constructor): meant long
    const std::string input = std::string(30'000'000, '9') + " 60000000\n";
    const Captured was = run_on_pipe(input);
    const Captured became = run_on_pipe(input.substr(0, 10'000'000));
    for (const int delay_ms : {0, 5, 20, 60}) {
        const int fd = file_in_memory(input);
        std::thread shrink([fd, delay_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            EXPECT_EQ(ftruncate(fd, 10'000'000), 0);
        });
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = run_popcount_upto(fd, out, err);
        shrink.join();
        const Captured c{status, written_to(out), written_to(err)};
        EXPECT_TRUE(ran_as_it_was_or_became(c, was, became, "popcount_upto"))
            << "after " << delay_ms << " ms: " << c.out
            << c.err.substr(c.err.size() > 60 ? c.err.size() - 60 : 0);
        close(fd);
    }
#else
    GTEST_SKIP() << "memfd_create is Linux's";
#endif
}

#ifdef __linux__
// Runs on input as a file with each kind of fault at each of its positioned reads, the file
// changed from byte changed_at on: each run gives the file as it was, or as it became, or
// refuses it as changed, and some run gives each of the last two.
void expect_read_as_it_was_or_became(const std::string& input, std::size_t changed_at,
                                     const PopcountSettings& settings = {})
{
    long reads = 0;
    long plain_reads = 0;
    const Captured clean = run_on_file(input, {}, &reads, nullptr, false, settings, &plain_reads);
    const Captured as_it_was = run_on_pipe(input);
    EXPECT_LE(plain_reads, 2) << "N read where it stands: only k through the input";
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, as_it_was.out);
    EXPECT_TRUE(clean.err == as_it_was.err);
    ASSERT_GT(reads, 6);

    const std::string refusal = "\npopcount_upto: input changed while it was read\n";
    std::string blanked = input;
    std::fill(blanked.begin() + static_cast<std::ptrdiff_t>(changed_at), blanked.end(), ' ');
    std::string rewritten = input;
    rewritten.replace(changed_at, 8, "77777777");
    // Two different digits eight apart trade places: the same digits, each in another place.
    std::size_t swap_at = changed_at;
    while (input[swap_at] == input[swap_at + 8])
        ++swap_at;
    std::string swapped = input;
    std::swap(swapped[swap_at], swapped[swap_at + 8]);
    const struct {
        ReadFault fault;
        std::size_t at;
        std::string became;
    } faults[] = {
        {ReadFault::cut, changed_at, input.substr(0, changed_at)},
        {ReadFault::blank, changed_at, blanked},
        {ReadFault::digits, changed_at, rewritten},
        {ReadFault::swap, swap_at, swapped},
        {ReadFault::fail, changed_at, input},
    };
    for (const auto& f : faults) {
        const ReadFault fault = f.fault;
        const std::string& became = f.became;
        const Captured as_it_became = run_on_pipe(became);
        int seen_became = 0;
        int seen_refused = 0;
        for (long read = 0; read < reads; ++read) {
            const Captured c = run_on_file(input, {-1, read, fault, static_cast<long long>(f.at)},
                                           nullptr, nullptr, false, settings);
            const auto same = [&c](const Captured& other) {
                return c.status == other.status && c.out == other.out && c.err == other.err;
            };
            const bool refused =
                c.status == 1 && c.out.empty() && c.err.size() >= refusal.size() &&
                c.err.compare(c.err.size() - refusal.size(), refusal.size(), refusal) == 0;
            EXPECT_TRUE(same(as_it_was) || same(as_it_became) || refused)
                << "fault " << static_cast<int>(fault) << " at read " << read << ": " << c.out
                << c.err.substr(0, 80);
            seen_became += same(as_it_became) ? 1 : 0;
            seen_refused += refused ? 1 : 0;
        }
        EXPECT_GT(seen_became, 0) << static_cast<int>(fault);
        EXPECT_GT(seen_refused, 0) << static_cast<int>(fault);
    }
}
#endif

// A file whose long N is read where it stands (on one thread: fewer than 131,072 digits), cut
// short in the middle of N, blank from there, eight of its digits rewritten or two of them
// eight apart swapped (its length unchanged), or failing to read, at each of its positioned reads
// in turn: every run is the reading of the file as it was, or of the file as it became (a file that
// fails to read where it stands is read whole as it was), or its line (cut short where it shrank)
// and one line that says why; the last two occur for each fault.
TEST(PopcountUptoRun, AFileThatChangesAtAnyReadIsReadAsItWasOrAsItBecameOrRefused)
{
#ifdef __linux__
    Random random{5};
    const std::string digits = random_digits(100'000, &random);
    // k in the middle (the blocks' maps), and at an edge (the sum of terms), changed where the
    // terms' second reading does not look again and where it does (with every kernel the top
    // block holds at least the first 1,696 digits, and lies in the top stretch).
    expect_read_as_it_was_or_became(digits + " 150000\n", 50'000);
    expect_read_as_it_was_or_became(digits + " 3\n", 50'000);
    expect_read_as_it_was_or_became(digits + " 3\n", 1'000);
#else
    GTEST_SKIP() << "memfd_create is Linux's";
#endif
}

// The same on the cores, the scan for N's end too, two of its pieces of 64 KiB a round: N
// changed in its fourth piece, where a round has begun, or cut there, in the middle of a piece.
TEST(PopcountUptoRun, AFileThatChangesAtAnyReadOnTheCoresIsReadAsItWasOrAsItBecameOrRefused)
{
#ifdef __linux__
    Random random{6};
    const std::string digits = random_digits(300'000, &random);
    PopcountSettings cores;
    cores.threaded_from = 20'000;
    cores.thread_share = 65'536;
    cores.scan_share = 65'536;
    cores.scan_round = 2;
    expect_read_as_it_was_or_became(digits + " 600000\n", 200'000, cores);
    expect_read_as_it_was_or_became(digits + " 3\n", 200'000, cores);
#else
    GTEST_SKIP() << "memfd_create is Linux's";
#endif
}

} // namespace
