// Where the digits of a long N stand: in memory, or in a regular file, read a piece at a time
// with positioned reads where it stands (N is neither copied nor held). The count by blocks
// and the diagnostic line both take N's digits from here.
#pragma once

#include "weighted_sum.h"

#include <cstdint>

struct DigitSource {
    const char* text; // the digits in memory, or nullptr: in the file
    int fd;           // the file, where text is nullptr
    long long offset; // where the digits begin in it
    int len;
    SumDigits sum; // adds the sums of the digits read from the file
};

inline DigitSource digits_in_memory(const char* text, int len)
{
    return {text, -1, 0, len, nullptr};
}

inline DigitSource digits_in_file(int fd, long long offset, int len, SumDigits sum)
{
    return {nullptr, fd, offset, len, sum};
}

// The count digits of source from index from on (0 is the most significant): where they
// stand in memory, or read into buffer (room for count), their weighted sums then added to
// *sum. nullptr when the file gives fewer than count there (it shrank, or cannot be read).
// Domain: 0 <= from, from + count <= len.
const char* digits_of(const DigitSource& source, long long from, int count, char* buffer,
                      DigitSum* sum);
