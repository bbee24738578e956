#include "power_base_sum.h"

#include "platform.h"
#include "power_base.h"
#include "reader.h"

#include <algorithm>
#include <atomic>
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

// Values read so far, and their search's results.
struct Tally {
    std::int64_t sum;
    std::int32_t nonpowers;
    std::int32_t read;
};

// Reads values from in until tally->read reaches most, adding each to the tally. Returns
// Read::ok then, or what stopped the reading before: Read::end at the end of input, or a value
// that is refused (the tally holds the values before it).
Read read_values(Input* in, Path path, std::int32_t most, Tally* tally)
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

// A regular file on several threads. From the reading position on, the file is cut into
// chunks of settings.chunk bytes, each moved on to the first blank at or after its start, so
// that every number lies whole in one chunk. Rounds of chunks (as many as threads at first,
// then twice as many each round) are read by the threads, each chunk by positioned reads into
// a buffer of its own, and their tallies joined in order, until the chunk that holds the n-th
// value, which is read again from its start, for n values exactly; the file is left just after
// the blank that ends the last. Anything that the one-thread reading would refuse, or a file
// that ends before n values, sends the run back to it, from where it stood: so every answer,
// refusal and offset is that of the one-thread reading. This only makes the run faster.
constexpr int kMostChunksARound = 64;

struct Round {
    int fd;
    Path path;
    int chunks;                             // in this round
    long long bound[kMostChunksARound + 1]; // chunk k is bound[k] .. bound[k + 1] - 1
    std::atomic<int> next;                  // the next chunk to take
    Tally tally[kMostChunksARound];
    bool clean[kMostChunksARound]; // read to its end with no refusal
};

// Takes chunks of the round until none is left: a thread's work.
void* read_chunks(void* context)
{
    auto* round = static_cast<Round*>(context);
    for (int k = round->next++; k < round->chunks; k = round->next++) {
        InputBuffer buffer;
        Input in = input_from_file_range(round->fd, round->bound[k], round->bound[k + 1], &buffer);
        Tally tally{0, 0, 0};
        const Read got = read_values(&in, round->path, INT32_MAX, &tally);
        round->tally[k] = tally;
        round->clean[k] = got == Read::end && in.error == 0;
    }
    return nullptr;
}

// The offset of the first blank at or after from, or size where there is none before it; -1
// where the file cannot be read.
long long blank_at_or_after(int fd, long long from, long long size)
{
    char piece[4096];
    while (from < size) {
        const long n = platform::read_bytes_at(
            fd, piece, static_cast<std::size_t>(std::min<long long>(sizeof piece, size - from)),
            from);
        if (n < 0)
            return -1;
        if (n == 0)
            return size; // the file has shrunk
        for (long i = 0; i < n; ++i)
            if (is_blank(static_cast<unsigned char>(piece[i])))
                return from + i;
        from += n;
    }
    return size;
}

// Reads the count values after position from of the regular file fd of size bytes, as
// above, into *tally; true with the offset just after the last one's blank in *left_at, false
// where the one-thread reading must do it.
bool read_on_threads(int fd, long long from, long long size, std::int32_t count,
                     const RunSettings& settings, Path path, Tally* tally, long long* left_at)
{
    const int threads = settings.threads > 0 ? settings.threads : platform::usable_cores();
    const auto chunk = static_cast<long long>(std::max<std::size_t>(settings.chunk, 1));
    Round round{};
    round.fd = fd;
    round.path = path;
    Tally total{0, 0, 0};
    for (int chunks = threads; from < size; chunks = std::min(2 * chunks, kMostChunksARound)) {
        round.bound[0] = from;
        round.chunks = 0;
        while (round.chunks < std::min(chunks, kMostChunksARound) &&
               round.bound[round.chunks] < size) {
            const long long start =
                std::max(round.bound[round.chunks], from + (round.chunks + 1) * chunk);
            const long long bound = blank_at_or_after(fd, std::min(start, size), size);
            if (bound < 0)
                return false;
            round.bound[++round.chunks] = bound;
        }
        round.next = 0;
        platform::run_on_threads(std::min(threads, round.chunks), read_chunks, &round);
        for (int k = 0; k < round.chunks; ++k) {
            if (std::int64_t{total.read} + round.tally[k].read >= count) {
                // The n-th value is in this chunk, before anything refused.
                InputBuffer buffer;
                Input in = input_from_file_range(fd, round.bound[k], size, &buffer);
                Tally rest{total.sum, total.nonpowers, total.read};
                if (read_values(&in, path, count, &rest) != Read::ok)
                    return false;
                *tally = rest;
                *left_at = file_position(&in);
                return true;
            }
            if (!round.clean[k])
                return false;
            total.sum += round.tally[k].sum;
            total.nonpowers += round.tally[k].nonpowers;
            total.read += round.tally[k].read;
        }
        from = round.bound[round.chunks];
    }
    return false;
}

// A run's reading, after the count: on several threads where the input is a regular file
// large enough to gain, or where settings ask for threads; else, or where that gives up, by
// this thread. -1 in *left_at where the input is left as this thread's reading leaves it.
Read read_all_values(Input* in, std::int32_t count, const RunSettings& settings, Path path,
                     Tally* tally, long long* left_at)
{
    *left_at = -1;
    long long position = 0;
    long long size = 0;
    if (platform::kParallelFiles && settings.threaded && count > 0 && in->fd >= 0 &&
        platform::regular_file(in->fd, &position, &size)) {
        const long long from = position - (in->read_end - in->at);
        const bool worth_it =
            settings.threads > 0 || (platform::usable_cores() > 1 &&
                                     size - from >= static_cast<long long>(kParallelFrom) *
                                                        static_cast<long long>(settings.chunk));
        if (worth_it && read_on_threads(in->fd, from, size, count, settings, path, tally, left_at))
            return Read::ok;
    }
    return read_values(in, path, count, tally);
}

int sum_values(Input* in, const RunSettings& settings, std::FILE* out, std::FILE* err,
               long long* left_at)
{
    *left_at = -1;
    std::int64_t n = 0;
    const Read counted = read_integer(in, INT32_MAX, &n);
    if (counted == Read::end) {
        std::fputs("power_base_sum: missing count of values\n", err);
        return 1;
    }
    if (counted != Read::ok)
        return refuse(err, counted, in, "count of values", 32);
    const auto count = static_cast<std::int32_t>(n);

    Tally tally{0, 0, 0};
    const Read got = read_all_values(in, count, settings, path_of(settings.path), &tally, left_at);
    if (got == Read::end) {
        std::fprintf(err, "power_base_sum: input ends after %d of %d values\n", tally.read, count);
        return 1;
    }
    if (got != Read::ok) {
        char item[40];
        std::snprintf(item, sizeof item, "value %d of %d", tally.read + 1, count);
        return refuse(err, got, in, item, 64);
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(tally.sum));
    std::fprintf(err, "%d nonpowers\n", tally.nonpowers);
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

int run_power_base_sum(int in, std::FILE* out, std::FILE* err, const RunSettings& settings)
{
    InputBuffer buffer;
    Input input = input_from_fd(in, &buffer, settings.block);
    long long left_at = -1;
    const int status = sum_values(&input, settings, out, err, &left_at);
    if (left_at >= 0)
        platform::seek_to(in, left_at);
    else
        hand_back_unread(&input);
    return status;
}
