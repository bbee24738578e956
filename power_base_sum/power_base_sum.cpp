#include "power_base_sum.h"

#include "power_base.h"

#include <cstdint>

namespace {

// The blanks of formatted input: space, \t, \n, \v, \f, \r.
bool is_blank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

enum class Read { ok, end, malformed, out_of_range };

// Reads a decimal integer in [-limit - 1, limit]: optional blanks, an optional sign, digits.
// Stops at the first character after the digits and leaves it unread. Takes what the
// formatted reads "%d" and "%lld" take of well-formed input, at a fraction of their cost.
Read read_integer(std::FILE* in, std::uint64_t limit, std::int64_t* value)
{
    int c = getc_unlocked(in);
    while (is_blank(c))
        c = getc_unlocked(in);
    if (c == EOF)
        return Read::end;
    const bool negative = c == '-';
    if (c == '-' || c == '+')
        c = getc_unlocked(in);
    if (c < '0' || c > '9')
        return Read::malformed;
    while (c == '0') // leading zeros carry no digit that could overflow
        c = getc_unlocked(in);
    // Nineteen digits stay below 2^64; one more is out of range whatever the limit.
    std::uint64_t magnitude = 0;
    int digits = 0;
    for (; c >= '0' && c <= '9'; c = getc_unlocked(in)) {
        if (++digits > 19)
            return Read::out_of_range;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (magnitude > (negative ? limit + 1 : limit))
        return Read::out_of_range;
    if (c != EOF && !is_blank(c))
        ungetc(c, in);
    // Two's complement wrap-around gives the negative values, -2^63 included.
    *value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return Read::ok;
}

} // namespace

int run_power_base_sum(std::FILE* in, std::FILE* out, std::FILE* err)
{
    std::int64_t n = 0;
    switch (read_integer(in, INT32_MAX, &n)) {
    case Read::end:
        std::fputs("power_base_sum: missing count of values\n", err);
        return 1;
    case Read::malformed:
        std::fputs("power_base_sum: count of values is not a decimal integer\n", err);
        return 1;
    case Read::out_of_range:
        std::fputs("power_base_sum: count of values is outside the signed 32-bit range\n", err);
        return 1;
    case Read::ok:
        break;
    }
    const auto count = static_cast<std::int32_t>(n);

    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int64_t v = 0;
        switch (read_integer(in, INT64_MAX, &v)) {
        case Read::end:
            std::fprintf(err, "power_base_sum: input ends after %d of %d values\n", i, count);
            return 1;
        case Read::malformed:
            std::fprintf(err, "power_base_sum: value %d of %d is not a decimal integer\n", i + 1,
                         count);
            return 1;
        case Read::out_of_range:
            std::fprintf(err, "power_base_sum: value %d of %d is outside the signed 64-bit range\n",
                         i + 1, count);
            return 1;
        case Read::ok:
            break;
        }
        // The low 32 bits in two's complement.
        const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        sum += smallest_power_base(x);
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(sum));
    std::fprintf(err, "%d nonpowers\n", nonpowers);
    return 0;
}
