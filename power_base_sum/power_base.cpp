#include "power_base.h"

#include <cmath>

std::int32_t nonpowers = 0;

std::int32_t smallest_power_base(std::int32_t x)
{
    const double value = x;
    for (int p = kMaxExponent; p >= 2; --p) {
        const double root = std::pow(value, 1.0 / p);
        const double lifted = root + kRootBias;
        // A negative x has no real root and pow gives NaN. The trial fails before any
        // conversion, since converting NaN (or anything out of range) to an integer is undefined.
        if (!(lifted > -2147483649.0 && lifted < 2147483648.0))
            continue;
        const auto base = static_cast<std::int32_t>(lifted);
        const double back = std::pow(static_cast<double>(base), static_cast<double>(p));
        if (std::fabs(back - value) < kPowerTolerance)
            return base;
    }
    ++nonpowers;
    return x;
}
