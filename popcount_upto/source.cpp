#include "source.h"

#include "platform.h"
#include "word.h"

#include <cstddef>

const char* digits_of(const DigitSource& source, long long from, int count, char* buffer,
                      std::uint64_t* sum)
{
    if (source.text != nullptr)
        return source.text + from;
    if (!platform::read_all_at(source.fd, buffer, static_cast<std::size_t>(count),
                               source.offset + from))
        return nullptr;
    *sum += weighted_sum(buffer, from, count);
    return buffer;
}

std::uint64_t weighted_sum(const char* digits, long long from, int count)
{
    // Byte i is worth its value shifted to byte i mod 8 of a word: a whole word at an index
    // that is a multiple of 8 is worth itself, and is loaded as one.
    const auto byte_at = [digits, from](int i) {
        return std::uint64_t{static_cast<unsigned char>(digits[i])} << (8 * ((from + i) % 8));
    };
    std::uint64_t sum = 0;
    int i = 0;
    for (; i < count && (from + i) % 8 != 0; ++i)
        sum += byte_at(i);
    for (; count - i >= 32; i += 32) // four words a step: the loop costs less than the loads
        sum += (load_word(digits + i) + load_word(digits + i + 8)) +
               (load_word(digits + i + 16) + load_word(digits + i + 24));
    for (; count - i >= 8; i += 8)
        sum += load_word(digits + i);
    for (; i < count; ++i)
        sum += byte_at(i);
    return sum;
}
