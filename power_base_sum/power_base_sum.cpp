#include "power_base_sum.h"

#include "file_input.h"
#include "file_threads.h"
#include "output.h"
#include "platform.h"
#include "power_base.h"
#include "reader.h"
#include "stream_threads.h"
#include "values.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

#ifdef POWER_BASE_SUM_VECTOR
// The AVX2 path's sets, which the AVX-512 reader's path also needs: it calls the AVX2 reader's
// wide look and searches with the AVX2 kernel.
constexpr platform::Features kAvx2Sets = platform::kAvx2 | platform::kBmi1 | platform::kBmi2;
#endif

constexpr ReaderPath kPaths[] = {
#ifdef POWER_BASE_SUM_VECTOR
    {"avx512",
     kAvx2Sets | platform::kAvx512f | platform::kAvx512bw | platform::kAvx512vl |
         platform::kAvx512vbmi | platform::kAvx512vbmi2 | platform::kPopcnt,
     {read_common_values_avx512, sum_of_power_bases_avx2}},
    {"avx2", kAvx2Sets, {read_common_values_avx2, sum_of_power_bases_avx2}},
    {"sse2", 0, {read_common_values_sse2, sum_of_power_bases}},
#endif
    {"portable", 0, {nullptr, sum_of_power_bases}},
};
static_assert(std::end(kPaths)[-1].needs == 0);

// One line for a count or value that could not be read; item names it, and where it stands
// in a FILE, the line begins with the file's name and, where the file can be read again, the
// line in it.
int refuse(std::FILE* err, Read got, const Input* in, const char* item, int bits)
{
    if (got == Read::failed) {
        report_input_failure(err, kPowerBaseSumName, in);
        return 1;
    }
    char where[40] = "";
    const char* file = in->name != nullptr ? in->name : "";
    if (const long long line = line_in_file(in); line > 0)
        std::snprintf(where, sizeof where, ":%lld: ", line);
    else if (in->name != nullptr)
        std::snprintf(where, sizeof where, ": "); // a file whose lines cannot be read again
    if (got == Read::malformed)
        return refuse(err, kPowerBaseSumName, "%s%s%s is not a decimal integer", file, where, item);
    return refuse(err, kPowerBaseSumName, "%s%s%s is outside the signed %d-bit range", file, where,
                  item, bits);
}

// Where a stream is read on threads: where settings ask for threads, or where its first read
// filled a whole block (a writer that is ahead of the reading) and the process may use more
// than one core. 0 where it is read by one thread.
int stream_threads(const Input* in, const RunSettings& settings)
{
    if (settings.threads > 0)
        return settings.threads;
    const bool ahead = !in->ended && static_cast<std::size_t>(in->read_end - in->data) == in->block;
    const int cores = ahead ? platform::usable_cores() : 1;
    return cores > 1 ? cores : 0;
}

// A run's reading, after the count (with all, up to the end of input, where fewer than count
// values come): on several threads where the input is one regular file large enough to gain,
// or one stream whose writer is ahead of the reading, or where settings ask for threads; else,
// or from where the threads give up, by this thread. -1 in *left_at where the input is left as
// this thread's reading leaves it. With all, Read::ok only where a token follows count
// values.
Read read_all_values(Input* in, std::int32_t count, bool all, const RunSettings& settings,
                     Path path, ChunkRoom* room, Tally* tally, long long* left_at)
{
    *left_at = -1;
    long long position = 0;
    long long size = 0;
    // Without a count nothing has been read yet: the first read skips a byte-order mark.
    if (platform::kPositionedReads && settings.threaded && count > 0 &&
        in->source.after_file == nullptr && (!all || peek(in) != EOF)) {
        if (platform::regular_file(in->fd, &position, &size)) {
            const long long from = position - (in->read_end - in->at);
            // The cores are asked only for a file large enough to gain from them.
            int threads = settings.threads;
            if (threads == 0 && size - from >= static_cast<long long>(kParallelFrom) *
                                                   static_cast<long long>(settings.chunk))
                threads = platform::usable_cores();
            // Threads that settings ask for, or more than one core.
            if (settings.threads > 0 || threads > 1) {
                long long offset = 0;
                if (read_on_threads(in->fd, from, size, count, all, threads, settings.chunk,
                                    settings.most_chunks, path, room, tally, &offset)) {
                    *left_at = offset; // the n-th value: with all, never so
                    return Read::ok;
                }
                read_on_from(in, position, offset); // after the values in *tally
            }
        } else if (const int threads = stream_threads(in, settings); threads > 0) {
            Read got = Read::ok;
            if (read_stream_on_threads(in, count, all, threads, settings.chunk, path,
                                       settings.hooks, tally, &got))
                return got;
        }
    }
    Read got = read_values(in, path, count, tally);
    if (all && got == Read::ok) // the most values: the input must end here
        got = after_the_most(in);
    return got;
}

int sum_values(Input* in, const RunSettings& settings, bool all, ChunkRoom* room, std::FILE* out,
               std::FILE* err, long long* left_at)
{
    *left_at = -1;
    std::int32_t count = std::clamp(settings.most_values, 1, kMostValues);
    if (!all) {
        std::int64_t n = 0;
        const Read counted = read_integer(in, INT32_MAX, &n);
        if (counted == Read::end) {
            return refuse(err, kPowerBaseSumName, "missing count of values");
        }
        if (counted != Read::ok)
            return refuse(err, counted, in, "count of values", 32);
        count = static_cast<std::int32_t>(n);
    }

    Tally tally{0, 0, 0};
    Read got =
        read_all_values(in, count, all, settings, settings.path->functions, room, &tally, left_at);
    if (all && got == Read::ok) // the most values, and a token after them
        return refuse(err, kPowerBaseSumName, "input holds more than %d values", count);
    if (got == Read::end && !all) {
        return refuse(err, kPowerBaseSumName, "input ends after %d of %d values", tally.read,
                      count);
    }
    if (got != Read::ok && got != Read::end) {
        char item[40];
        if (all)
            std::snprintf(item, sizeof item, "value %d", tally.read + 1);
        else
            std::snprintf(item, sizeof item, "value %d of %d", tally.read + 1, count);
        return refuse(err, got, in, item, 64);
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(tally.sum));
    std::fprintf(err, "%d nonpowers\n", tally.nonpowers);
    return 0;
}

} // namespace

std::span<const ReaderPath> reader_paths()
{
    return kPaths;
}

const ReaderPath& best_reader_path_for(platform::Features features)
{
    return *std::find_if(std::begin(kPaths), std::end(kPaths), [features](const ReaderPath& path) {
        return platform::has_all(features, path.needs);
    });
}

const ReaderPath& best_reader_path()
{
    return best_reader_path_for(platform::processor_features());
}

int run_power_base_sum(int in, std::FILE* out, std::FILE* err, const RunSettings& settings,
                       const Request& request)
{
    // The run's buffers on the heap, taken at once: a small stack serves, and no allocation
    // but each thread's own can fail later in the run.
    struct Buffers {
        InputBuffer input;
        ChunkRoom chunks;
    };
    auto* buffers = static_cast<Buffers*>(std::malloc(sizeof(Buffers)));
    if (buffers == nullptr)
        return refuse(err, kPowerBaseSumName, "out of memory");
    JoinedFiles files{};
    const bool joined = request.file_count > 0;
    Input input = joined ? input_from_files(request.files, request.file_count, in, &files,
                                            &buffers->input, settings.block)
                         : input_from_fd(in, &buffers->input, settings.block);
    long long left_at = -1;
    const int status =
        sum_values(&input, settings, request.all, &buffers->chunks, out, err, &left_at);
    if (left_at >= 0)
        platform::seek_to(input.fd, left_at);
    else
        hand_back_unread(&input);
    close_files(&files, &input);
    std::free(buffers);
    return status;
}
