// The floor of power_base_sum: its whole run with the search replaced by the value itself, so
// that it measures reading, narrowing and summing alone. Built for the benchmark only.
#include "power_base.h"

std::int32_t nonpowers = 0;

std::int32_t smallest_power_base(std::int32_t x)
{
    return x;
}

std::int64_t sum_of_power_bases(const std::int32_t* values, std::int32_t count)
{
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i)
        sum += values[i];
    return sum;
}
