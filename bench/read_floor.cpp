// The floor of power_base_sum: its whole run with the batch search, which takes every value of
// the common form, replaced by the value itself, so that it measures reading, narrowing and
// summing alone. Built for the benchmark only.
#include "power_base.h"

PowerSum sum_of_power_bases(const std::int32_t* values, std::int32_t count)
{
    PowerSum total{0, 0};
    for (std::int32_t i = 0; i < count; ++i)
        total.sum += values[i];
    return total;
}

#ifdef POWER_BASE_SUM_VECTOR
PowerSum sum_of_power_bases_avx2(const std::int32_t* values, std::int32_t count)
{
    return sum_of_power_bases(values, count);
}
#endif
