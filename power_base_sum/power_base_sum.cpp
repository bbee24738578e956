#include "power_base_sum.h"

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

// A path: the vector reader that fills a batch of values, or none, and the search that sums
// a batch.
using ValueReader = std::int32_t (*)(Input* in, std::int32_t* values, std::int32_t most);
using BatchSearch = PowerSum (*)(const std::int32_t* values, std::int32_t count);
struct Path {
    ValueReader read;
    BatchSearch sum;
};

Path path_of(ReaderPath path)
{
#ifdef POWER_BASE_SUM_VECTOR
    if (path == ReaderPath::sse2)
        return {read_common_values_sse2, sum_of_power_bases};
    if (path == ReaderPath::avx2)
        return {read_common_values_avx2, sum_of_power_bases_avx2};
#endif
    (void)path;
    return {nullptr, sum_of_power_bases};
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

// Values go to the search in batches of this many, so that its vector loop makes no call.
constexpr std::int32_t kBatch = 64;

int sum_values(Input* in, Path path, std::FILE* out, std::FILE* err)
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
    std::int32_t nonpowers = 0;
    std::int32_t values[kBatch];
    for (std::int32_t i = 0; i < count; ++i) {
        // Values in the common form, a batch at a time, while the vector reader finds them.
        if (kVectorBuild && path.read != nullptr) {
            std::int32_t limit = 0;
            std::int32_t read = 0;
            do {
                limit = std::min(count - i, kBatch);
                read = path.read(in, values, limit);
                const PowerSum batch = path.sum(values, read);
                sum += batch.sum;
                nonpowers += batch.nonpowers;
                i += read;
            } while (read == limit && i < count);
            if (i == count)
                break;
        }
        // Any other value, by the exact reader.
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
        sum += smallest_power_base(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)),
                                   &nonpowers);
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

ReaderPath best_reader_path()
{
#ifdef POWER_BASE_SUM_VECTOR
    return processor_has_avx2() ? ReaderPath::avx2 : ReaderPath::sse2;
#else
    return ReaderPath::portable;
#endif
}

int run_power_base_sum(int in, std::FILE* out, std::FILE* err, ReaderPath path, std::size_t block)
{
    InputBuffer buffer;
    Input input = input_from_fd(in, &buffer, block);
    const int status = sum_values(&input, path_of(path), out, err);
    hand_back_unread(&input);
    return status;
}
