/*
 * Sums in 64 bits, one value at a time, for the portable and SSE2 paths.
 */
#include "power_base.h"

PowerSum sum_of_power_bases(const std::int32_t* values, std::int32_t count)
{
    PowerSum total{0, 0};
    for (std::int32_t i = 0; i < count; ++i) {
        total.sum += smallest_power_base(values[i], &total.nonpowers);
    }
    return total;
}
