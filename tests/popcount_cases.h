// The counts that popcount_upto must give, one table for the walks called in-process and for
// the built program: N's digits, k, N's bits, and the count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CountCase {
    std::string digits;
    std::int64_t k;
    std::string bits;
    std::int64_t count;
};

inline const std::vector<CountCase>& count_cases()
{
    static const std::vector<CountCase> cases = [] {
        const std::string ones(12'500, 'F');
        const std::string ones_bits(50'000, '1');
        const std::string top = "8" + std::string(12'499, '0');
        const std::string top_bits = "1" + std::string(49'999, '0');
        return std::vector<CountCase>{
            {"1F", 3, "00011111", 10},
            {"0", 0, "0000", 1},
            {"0", 1, "0000", 0},
            {"F", 4, "1111", 1},
            {"10", 1, "00010000", 5},
            {"8", 1, "1000", 4},
            {"0F", 0, "00001111", 1},
            {"F0", 4, "11110000", 70},
            {"F0", 8, "11110000", 0},
            {"FFFF", 8, "1111111111111111", 12870},
            {"ABCD", 7, "1010101111001101", 8823},
            {"abcd", 7, "1010101111001101", 8823},
            {"ff", 8, "11111111", 1},
            {"7fff", 15, "0111111111111111", 1},
            {"FF", -1, "11111111", 0},
            {"1", 5, "0001", 0},
            {"1", 4'294'967'297, "0001", 0}, // k in its full 64 bits, not cut to 32
            {"1", INT64_MAX, "0001", 0},
            {"1", INT64_MIN, "0001", 0},
            {"G", 0, "0000", 1},
            {"z", 0, "0011", 1},
            {"-", 0, "1101", 1},
            {"\xff", 4, "1111", 1},
            {"\x80", 0, "0000", 1},
            {"", 0, "", 1},
            {"", 1, "", 0},
            // Exactly 998,244,353 numbers are counted, N among them: the count is reduced.
            {"1A7623709", 16, "000110100111011000100011011100001001", 0},
            // The longest N of the static tables.
            {ones, 25'000, ones_bits, 433'935'456},
            {ones, 0, ones_bits, 1},
            {ones, 1, ones_bits, 50'000},
            {ones, 50'000, ones_bits, 1},
            {ones, 50'001, ones_bits, 0},
            {top, 1, top_bits, 50'000},
        };
    }();
    return cases;
}
