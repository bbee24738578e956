#include "power_base_sum.h"

#include "output.h"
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
    if (got == Read::failed) {
        report_input_failure(err, kPowerBaseSumName, in);
        return 1;
    }
    if (got == Read::malformed)
        return refuse(err, kPowerBaseSumName, "%s is not a decimal integer", item);
    return refuse(err, kPowerBaseSumName, "%s is outside the signed %d-bit range", item, bits);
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

// A regular file on several threads. From the reading position on, the file is cut into
// chunks of settings.chunk bytes (more where the file would make more than kMostChunks), each
// moved on to the first blank at or after its start, so that every number lies whole in one
// chunk. The threads take the chunks in turn, each read by positioned reads into a buffer of
// its own and tallied. This thread, between its chunks, joins the tallies of the chunks done,
// in order, and stops the taking of chunks at the one that holds the n-th value, which is then
// read again from its start for exactly the values still wanted; the file is left just after
// the blank that ends the n-th. Anything that the one-thread reading would refuse before it,
// or a file that ends before it, sends the run back to that reading, from where it stood: so
// every answer, refusal and offset is that reading's. This only makes the run faster.
constexpr int kMostChunks = 1024;

struct Chunks {
    int fd;
    Path path;
    long long from, size, chunk;
    int chunks;
    std::atomic<int> next;  // the next chunk to take
    std::atomic<bool> stop; // take no more chunks
    std::atomic<bool> done[kMostChunks];
    long long begin[kMostChunks], end[kMostChunks]; // the bytes that chunk k read
    Tally tally[kMostChunks];
    bool clean[kMostChunks]; // read to its end, with no refusal
    // The join, made by the thread that started the others.
    int joined;
    Tally total;
    bool found; // the n-th value lies in chunk `joined`
    bool failed;
};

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

// The offset of the last byte before end, and not before begin, that is no blank; -1 where
// there is none or the file cannot be read.
long long last_token_byte(int fd, long long begin, long long end)
{
    char piece[4096];
    while (end > begin) {
        const long long from = std::max(begin, end - static_cast<long long>(sizeof piece));
        if (!platform::read_all_at(fd, piece, static_cast<std::size_t>(end - from), from))
            return -1;
        for (long long i = end - from - 1; i >= 0; --i)
            if (!is_blank(static_cast<unsigned char>(piece[i])))
                return from + i;
        end = from;
    }
    return -1;
}

// Where chunk k begins: its boundary moved on to a blank, or -1.
long long chunk_bound(const Chunks* c, int k)
{
    if (k == 0)
        return c->from;
    if (k == c->chunks)
        return c->size;
    return blank_at_or_after(c->fd, c->from + k * c->chunk, c->size);
}

void read_chunk(Chunks* c, int k)
{
    c->begin[k] = chunk_bound(c, k);
    c->end[k] = chunk_bound(c, k + 1);
    c->tally[k] = {0, 0, 0};
    c->clean[k] = c->begin[k] >= 0 && c->end[k] >= c->begin[k];
    if (c->clean[k] && c->end[k] > c->begin[k]) {
        InputBuffer buffer;
        Input in = input_from_file_range(c->fd, c->begin[k], c->end[k], &buffer);
        // Read::end only where no read failed.
        c->clean[k] = read_values(&in, c->path, INT32_MAX, &c->tally[k]) == Read::end;
    }
    c->done[k].store(true, std::memory_order_release);
}

// Joins the chunks done, in order, until one that is not done, or the one that holds the
// count-th value, or one that the one-thread reading must read again.
void join(Chunks* c, std::int32_t count)
{
    for (; !c->found && !c->failed && c->joined < c->chunks; ++c->joined) {
        const int k = c->joined;
        if (!c->done[k].load(std::memory_order_acquire))
            return;
        const bool changed = k > 0 && c->begin[k] != c->end[k - 1]; // between two looks
        const bool holds_nth = std::int64_t{c->total.read} + c->tally[k].read >= count;
        if (changed || (!holds_nth && !c->clean[k])) {
            c->failed = true;
        } else if (holds_nth) {
            c->found = true; // before anything refused
        } else {
            c->total.sum += c->tally[k].sum;
            c->total.nonpowers += c->tally[k].nonpowers;
            c->total.read += c->tally[k].read;
            continue;
        }
        c->stop = true;
        return;
    }
}

// What each thread runs; the first thread (this one) also joins.
struct Work {
    Chunks* chunks;
    std::int32_t count;
    std::atomic<int> joiner_taken; // a word: riscv64 exchanges no smaller one in place
};

void* take_chunks(void* context)
{
    auto* work = static_cast<Work*>(context);
    Chunks* c = work->chunks;
    const bool joins = work->joiner_taken.exchange(1) == 0;
    while (!c->stop) {
        const int k = c->next++;
        if (k >= c->chunks)
            break;
        read_chunk(c, k);
        if (joins)
            join(c, work->count);
    }
    return nullptr;
}

// Reads the count values after position from of the regular file fd of size bytes, as
// above, on threads threads, into *tally; true with the offset just after the last one's blank
// in *left_at, false where the one-thread reading must do it. With all, every value up to the
// end of the file, where there are fewer than count.
bool read_on_threads(int fd, long long from, long long size, std::int32_t count, bool all,
                     int threads, const RunSettings& settings, Path path, Tally* tally,
                     long long* left_at)
{
    auto chunk = static_cast<long long>(std::max<std::size_t>(settings.chunk, 1));
    chunk = std::max(chunk, (size - from + kMostChunks - 1) / kMostChunks);
    Chunks c{};
    c.fd = fd;
    c.path = path;
    c.from = from;
    c.size = size;
    c.chunk = chunk;
    c.chunks = static_cast<int>((size - from + chunk - 1) / chunk);
    Work work{&c, count, {0}};
    platform::run_on_threads(std::min(threads, c.chunks), take_chunks, &work);
    join(&c, count);                    // what the other threads finished last
    if (all && !c.failed && !c.found) { // every chunk read to its end
        *tally = c.total;
        *left_at = size;
        return true;
    }
    if (!c.found || all)
        return false;
    // The n-th value is in chunk `joined`, before anything refused. Where it is the chunk's
    // last, the chunk's tally is the rest, and the file is left after the blank that follows
    // the chunk's last byte that is no blank.
    const int k = c.joined;
    if (c.clean[k] && std::int64_t{c.total.read} + c.tally[k].read == count) {
        const long long last = last_token_byte(fd, c.begin[k], c.end[k]);
        if (last < 0)
            return false;
        *tally = {c.total.sum + c.tally[k].sum, c.total.nonpowers + c.tally[k].nonpowers, count};
        *left_at = last + 1 < size ? last + 2 : size;
        return true;
    }
    InputBuffer buffer;
    Input in = input_from_file_range(fd, c.begin[k], size, &buffer);
    Tally rest = c.total;
    if (read_values(&in, path, count, &rest) != Read::ok)
        return false;
    *tally = rest;
    *left_at = file_position(&in);
    return true;
}

// A run's reading, after the count (with all, up to the end of input, where fewer than count
// values come): on several threads where the input is one regular file large enough to gain,
// or where settings ask for threads; else, or where that gives up, by this thread. -1 in
// *left_at where the input is left as this thread's reading leaves it.
Read read_all_values(Input* in, std::int32_t count, bool all, const RunSettings& settings,
                     Path path, Tally* tally, long long* left_at)
{
    *left_at = -1;
    long long position = 0;
    long long size = 0;
    // Without a count nothing has been read yet: the first read skips a byte-order mark.
    if (platform::kParallelFiles && settings.threaded && count > 0 && in->files_left == 0 &&
        (!all || peek(in) != EOF) &&
        platform::regular_file(in->fd, &position, &size)) { // no file for an input from text
        const long long from = position - (in->read_end - in->at);
        // The cores are asked only for a file large enough to gain from them.
        int threads = settings.threads;
        if (threads == 0 && size - from >= static_cast<long long>(kParallelFrom) *
                                               static_cast<long long>(settings.chunk))
            threads = platform::usable_cores();
        // Threads that settings ask for, or more than one core.
        if ((settings.threads > 0 || threads > 1) &&
            read_on_threads(in->fd, from, size, count, all, threads, settings, path, tally,
                            left_at))
            return all ? Read::end : Read::ok;
    }
    return read_values(in, path, count, tally);
}

int sum_values(Input* in, const RunSettings& settings, bool all, std::FILE* out, std::FILE* err,
               long long* left_at)
{
    *left_at = -1;
    std::int32_t count = kMostValues;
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
    Read got = read_all_values(in, count, all, settings, path_of(settings.path), &tally, left_at);
    if (all && got == Read::ok) { // kMostValues values: the input must end here
        if (skip_blanks(in) != EOF) {
            return refuse(err, kPowerBaseSumName, "input holds more than %d values", kMostValues);
        }
        got = in->error != 0 ? Read::failed : Read::end;
    }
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

// Whether this processor has AVX2 (with BMI1 and BMI2), as far as this build can use it.
bool this_processor_has_avx2()
{
#ifdef POWER_BASE_SUM_VECTOR
    return processor_has_avx2();
#else
    return false;
#endif
}

} // namespace

bool reader_path_available_for(ReaderPath path, bool avx2)
{
    if (path == ReaderPath::portable)
        return true;
#ifdef POWER_BASE_SUM_VECTOR
    return path == ReaderPath::sse2 || avx2;
#else
    (void)avx2;
    return false;
#endif
}

ReaderPath best_reader_path_for(bool avx2)
{
#ifdef POWER_BASE_SUM_VECTOR
    return avx2 ? ReaderPath::avx2 : ReaderPath::sse2;
#else
    (void)avx2;
    return ReaderPath::portable;
#endif
}

bool reader_path_available(ReaderPath path)
{
    return reader_path_available_for(path, this_processor_has_avx2());
}

ReaderPath best_reader_path()
{
    return best_reader_path_for(this_processor_has_avx2());
}

int run_power_base_sum(int in, std::FILE* out, std::FILE* err, const RunSettings& settings,
                       const Request& request)
{
    InputBuffer buffer;
    Input input = request.file_count > 0 ? input_from_files(request.files, request.file_count, in,
                                                            &buffer, settings.block)
                                         : input_from_fd(in, &buffer, settings.block);
    long long left_at = -1;
    const int status = sum_values(&input, settings, request.all, out, err, &left_at);
    if (left_at >= 0)
        platform::seek_to(input.fd, left_at);
    else
        hand_back_unread(&input);
    close_input(&input);
    return status;
}
