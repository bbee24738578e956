#include "power_base_sum.h"

#include "platform.h"
#include "power_base.h"
#include "reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

#ifdef POWER_BASE_SUM_VECTOR
constexpr bool kVectorBuild = true;
#else
constexpr bool kVectorBuild = false;
#endif

// The vector path of this run, or none: the best that this build and this processor have,
// unless a test chose another.
bool path_chosen = false;
CommonValuesReader read_common_values = nullptr;

CommonValuesReader reader_for(ReaderPath path)
{
#ifdef POWER_BASE_SUM_VECTOR
    if (path == ReaderPath::sse2)
        return read_common_values_sse2;
    if (path == ReaderPath::avx2)
        return read_common_values_avx2;
#endif
    (void)path;
    return nullptr;
}

ReaderPath best_reader_path()
{
#ifdef POWER_BASE_SUM_VECTOR
    return processor_has_avx2() ? ReaderPath::avx2 : ReaderPath::sse2;
#else
    return ReaderPath::portable;
#endif
}

// One line for a count or value that could not be read; item names it.
int refuse(std::FILE* err, Read got, const Input* in, const char* item, int bits)
{
    if (got == Read::failed)
        std::fprintf(err, "power_base_sum: read error: %s\n", std::strerror(in->error));
    else if (got == Read::malformed)
        std::fprintf(err, "power_base_sum: %s is not a decimal integer\n", item);
    else
        std::fprintf(err, "power_base_sum: %s is outside the signed %d-bit range\n", item, bits);
    return 1;
}

int sum_values(Input* in, std::FILE* out, std::FILE* err)
{
    std::int64_t n = 0;
    Read got = read_integer(in, INT32_MAX, &n);
    if (got == Read::end) {
        std::fputs("power_base_sum: missing count of values\n", err);
        return 1;
    }
    if (got != Read::ok)
        return refuse(err, got, in, "count of values", 32);
    const auto count = static_cast<std::int32_t>(n);

    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (kVectorBuild && read_common_values != nullptr) {
            i += read_common_values(in, count - i, &sum);
            if (i == count)
                break;
        }
        std::int64_t v = 0;
        got = read_integer(in, INT64_MAX, &v);
        if (got != Read::ok) {
            if (got == Read::end) {
                std::fprintf(err, "power_base_sum: input ends after %d of %d values\n", i, count);
                return 1;
            }
            char item[40];
            std::snprintf(item, sizeof item, "value %d of %d", i + 1, count);
            return refuse(err, got, in, item, 64);
        }
        // The low 32 bits in two's complement.
        sum += smallest_power_base(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(sum));
    std::fprintf(err, "%d nonpowers\n", nonpowers);
    return 0;
}

} // namespace

bool reader_path_available(ReaderPath path)
{
    if (path == ReaderPath::portable)
        return true;
#ifdef POWER_BASE_SUM_VECTOR
    return path == ReaderPath::sse2 || processor_has_avx2();
#else
    return false;
#endif
}

void use_reader_path(ReaderPath path)
{
    path_chosen = true;
    read_common_values = reader_for(path);
}

int run_power_base_sum(int in, std::FILE* out, std::FILE* err, std::size_t block)
{
    if (!path_chosen)
        use_reader_path(best_reader_path());
    buffer[0] = '\0'; // nothing read yet: the end of the data is at the start
    Input input{in, std::clamp<std::size_t>(block, 1, kReadBlock), buffer, buffer, buffer, false,
                0};
    const int status = sum_values(&input, out, err);
    // Hand back the bytes read beyond the last one used, where the input can seek, so that
    // whoever reads it next starts just there. A pipe cannot; its rest is lost, as with stdio.
    if (input.read_end != input.at)
        platform::seek_by(in, input.at - input.read_end);
    return status;
}
