#include "source.h"

#include "platform.h"
#include "weighted_sum.h"

#include <cstddef>

const char* digits_of(const DigitSource& source, long long from, int count, char* buffer,
                      DigitSum* sum)
{
    if (source.text != nullptr)
        return source.text + from;
    if (!platform::read_all_at(source.fd, buffer, static_cast<std::size_t>(count),
                               source.offset + from))
        return nullptr;
    source.sum(buffer, from, count, sum);
    return buffer;
}

void weighted_sum(const char* digits, long long from, int count, DigitSum* sum)
{
    weighted_sum_of(digits, from, count, sum, [](const char* p, int words) {
        weighted_sum_detail::Run run{0, 0, 0, 0};
        const auto add = [&run](std::uint64_t w) {
            run.a += w;
            run.fletcher += run.a;
            run.swapped_a += weighted_sum_detail::swapped_halves(w);
            run.swapped_fletcher += run.swapped_a;
        };
        std::ptrdiff_t j = 0;
        for (; words - j >= 4; j += 4) { // four a step: the loop costs less than the words
            add(load_word(p + 8 * j));
            add(load_word(p + 8 * j + 8));
            add(load_word(p + 8 * j + 16));
            add(load_word(p + 8 * j + 24));
        }
        for (; j < words; ++j)
            add(load_word(p + 8 * j));
        return run;
    });
}
