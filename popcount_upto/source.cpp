#include "source.h"

#include "platform.h"
#include "weighted_sum.h"

#include <cstddef>

const char* digits_of(const DigitSource& source, long long from, int count, char* buffer,
                      std::uint64_t* sum)
{
    if (source.text != nullptr)
        return source.text + from;
    if (!platform::read_all_at(source.fd, buffer, static_cast<std::size_t>(count),
                               source.offset + from))
        return nullptr;
    *sum = add_sums(*sum, source.sum(buffer, from, count));
    return buffer;
}

std::uint64_t weighted_sum(const char* digits, long long from, int count)
{
    return weighted_sum_of(digits, from, count);
}
