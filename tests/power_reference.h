// An exact reference for the perfect-power search, in integer arithmetic only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// Every b^p below 2^31 with b >= 2 and 2 <= p <= 29, sorted, each with the base of its largest
// such exponent. (2^30 is the only value below 2^31 with a larger exponent; it is 4^15.)
inline std::vector<std::pair<std::int32_t, std::int32_t>> perfect_powers()
{
    std::vector<std::pair<std::int32_t, std::int32_t>> found;
    for (std::int64_t b = 2; b * b <= INT32_MAX; ++b)
        for (std::int64_t value = b * b, p = 2; value <= INT32_MAX && p <= 29; value *= b, ++p)
            found.emplace_back(static_cast<std::int32_t>(value), static_cast<std::int32_t>(b));
    // Keep, for each value, the pair found with the largest exponent: the smallest base.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                found.end());
    return found;
}

struct Expected {
    std::int32_t result;
    bool counted; // no exponent matched
};

// What the search must give for x, looked up in perfect_powers().
inline Expected
reference_power_base(std::int32_t x,
                     const std::vector<std::pair<std::int32_t, std::int32_t>>& powers)
{
    if (x == 0 || x == 1)
        return {x, false};
    const auto at = std::lower_bound(powers.begin(), powers.end(), std::make_pair(x, INT32_MIN));
    if (at != powers.end() && at->first == x)
        return {at->second, false};
    return {x, true};
}
