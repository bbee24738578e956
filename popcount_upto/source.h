// Where the digits of a long N stand: in memory, or in a regular file, read a piece at a time
// with positioned reads where it stands (N is neither copied nor held). The count by blocks
// and the diagnostic line both take N's digits from here.
#pragma once

#include <cstdint>

struct DigitSource {
    const char* text; // the digits in memory, or nullptr: in the file
    int fd;           // the file, where text is nullptr
    long long offset; // where the digits begin in it
    int len;
};

inline DigitSource digits_in_memory(const char* text, int len)
{
    return {text, -1, 0, len};
}

inline DigitSource digits_in_file(int fd, long long offset, int len)
{
    return {nullptr, fd, offset, len};
}

// The count digits of source from index from on (0 is the most significant): where they
// stand in memory, or read into buffer (room for count), their weighted sum then added to
// *sum. nullptr when the file gives fewer than count there (it shrank, or cannot be read).
// Domain: 0 <= from, from + count <= len.
const char* digits_of(const DigitSource& source, long long from, int count, char* buffer,
                      std::uint64_t* sum);

// The sum of count digits from index from on, modulo 2^64, each byte worth its value in byte
// i mod 8 of a word for its index i, so that N's words are summed eight bytes at a time, as
// they are aligned in N: readings of a file whose sums over all of N differ did not see the
// same digits (a byte changed always changes the sum). Domain: from >= 0.
std::uint64_t weighted_sum(const char* digits, long long from, int count);
