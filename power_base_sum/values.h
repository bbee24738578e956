// Reading values a batch at a time, and their tally: what the one-thread reading and the
// threads that read a regular file's chunks share.
#pragma once

#include "power_base.h"
#include "reader.h"

#include <algorithm>
#include <cstdint>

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

// Values go to the search in batches of this many, so that its vector loop makes no call.
constexpr std::int32_t kBatch = 64;

// Calls that a stream read on threads makes, so that tests can make its threads meet in a
// chosen order: before_join by a thread that has parsed a block, before it joins it (without
// the lock); before_wait by the thread that reads, before it waits for bytes; before_idle by
// a thread that has nothing to parse and nothing it may read, before it waits (with the
// lock). Any may be nullptr; a run leaves all so.
struct ThreadHooks {
    void (*before_join)(void* context);
    void (*before_wait)(void* context);
    void (*before_idle)(void* context);
    void* context;
};

// Values read so far, and their search's results.
struct Tally {
    std::int64_t sum;
    std::int32_t nonpowers;
    std::int32_t read;
};

// With no count, after the most values that a run reads: Read::ok where a token follows them
// (the input holds more), else the end of input, or the read error that ended it.
inline Read after_the_most(Input* in)
{
    return skip_blanks(in) != EOF ? Read::ok : in->error != 0 ? Read::failed : Read::end;
}

// Reads values from in until tally->read reaches most, adding each to the tally. Returns
// Read::ok then, or what stopped the reading before: Read::end at the end of input, or a value
// that is refused (the tally holds the values before it).
[[gnu::always_inline]] inline Read read_values(Input* in, Path path, std::int32_t most,
                                               Tally* tally)
{
    std::int64_t sum = tally->sum;
    std::int32_t nonpowers = tally->nonpowers;
    std::int32_t i = tally->read;
    std::int32_t values[kBatch];
    Read got = Read::ok;
    for (; i < most; ++i) {
        // Values in the common form, a batch at a time, while the vector reader finds them.
        if (kVectorBuild && path.read != nullptr) {
            std::int32_t limit = 0;
            std::int32_t read = 0;
            do {
                limit = std::min(most - i, kBatch);
                read = path.read(in, values, limit);
                const PowerSum batch = path.sum(values, read);
                sum += batch.sum;
                nonpowers += batch.nonpowers;
                i += read;
            } while (read == limit && i < most);
            if (i == most)
                break;
        }
        // Any other value, by the exact reader.
        std::int64_t v = 0;
        got = read_integer(in, INT64_MAX, &v);
        if (got != Read::ok)
            break;
        // The low 32 bits in two's complement.
        sum += smallest_power_base(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)),
                                   &nonpowers);
    }
    *tally = {sum, nonpowers, i};
    return got;
}
