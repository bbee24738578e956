/*
 * Gives the caller a stretch of N's digits, from memory without copying or from the file through
 * its buffer.
 */
#include "source.h"

#include "platform.h"

#include <cstddef>

const char* digits_of(const DigitSource& source, long long from, int count, char* buffer,
                      DigitSum* sum)
{
    // Neither buffer nor *sum is touched here, so source.sum may be null.
    if (source.text != nullptr)
        return source.text + from;
    if (!platform::read_all_at(source.fd, buffer, static_cast<std::size_t>(count),
                               source.offset + from))
        return nullptr;
    source.sum(buffer, from, count, sum);
    return buffer;
}
