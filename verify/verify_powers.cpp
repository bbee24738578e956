// Runs the perfect-power search on every one of the 2^32 signed 32-bit values and compares its
// result, and whether it counted the value as a non-power, with the exact integer reference;
// and the batch form of the search of the path that a run of this build takes on this
// processor (sum_of_power_bases_avx2 or the portable sum_of_power_bases) on every value too, 64
// consecutive values a batch, its sum and the non-powers it counted against the reference's. A
// value that a batch wrongly takes for a non-power adds one to its count, so no two mistakes can
// hide each other. Where that path has a vector reader, every value is also written as
// decimal text (a space or a line end after each) and read back by it, a block of 2^20 values
// at a time, as a run reads: the vector reader while it takes values, one value by the exact
// reader where it stops; each value read must be the one written. Two worker processes share
// the work: each checks every other block of 2^20 values. Each worker reports its progress on
// standard error every half minute. Exit status 0 when nothing differed, 1 otherwise, 2 when a
// worker could not be started.
//
// With --stride N it checks one block in every N only, for an emulator too slow for all 2^32
// values within a check run; every perfect power and its two neighbours are checked always.
#include "power_base.h"
#include "power_base_sum.h"
#include "power_reference.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr int kWorkers = 2;
constexpr std::int64_t kBlock = std::int64_t{1} << 20;
constexpr std::int64_t kTotal = std::int64_t{1} << 32;
constexpr int kShownMismatches = 10;
constexpr int kBatch = 64;            // blocks are whole batches
constexpr double kReportEvery = 30.0; // seconds
// The largest stride: each worker must still have a block to check.
constexpr int kMaxStride = static_cast<int>(kTotal / kBlock / kWorkers);

// The batch form of the search that runs of this build use on this processor.
BatchSearch batch_search()
{
    return best_reader_path().functions.sum;
}

using Clock = std::chrono::steady_clock;

// The values first..first + count - 1 as decimal text, a line end after every seventh and a
// space after the others.
void write_values(std::int64_t first, std::int64_t count, std::vector<char>* text)
{
    text->resize(static_cast<std::size_t>(count) * 12);
    char* at = text->data();
    for (std::int64_t v = first; v < first + count; ++v) {
        at = std::to_chars(at, at + 11, static_cast<std::int32_t>(v)).ptr;
        *at++ = v % 7 == 6 ? '\n' : ' ';
    }
    text->resize(static_cast<std::size_t>(at - text->data()));
}

// Reads the count values of text back with the reader (the vector reader, then one value by
// the exact reader where it stops), comparing each with first, first + 1, ...; the number of
// mismatches, a value that cannot be read counting as one and ending the reading.
std::int64_t read_back(const std::vector<char>& text, std::int64_t first, std::int64_t count,
                       ValueReader reader, InputBuffer* buffer)
{
    Input in = input_from_text(text.data(), text.size(), buffer);
    std::int64_t mismatches = 0;
    std::int32_t got[kBatch];
    const auto compare = [&mismatches](std::int32_t value, std::int64_t want) {
        if (value != static_cast<std::int32_t>(want) && ++mismatches <= kShownMismatches)
            std::fprintf(stderr, "mismatch: %" PRId64 " read as %" PRId32 "\n", want, value);
    };
    std::int64_t next = first;
    while (next < first + count) {
        const auto limit =
            static_cast<std::int32_t>(std::min<std::int64_t>(kBatch, first + count - next));
        const std::int32_t read = reader(&in, got, limit);
        for (std::int32_t i = 0; i < read; ++i)
            compare(got[i], next + i);
        next += read;
        if (read == limit || next == first + count)
            continue;
        std::int64_t value = 0;
        if (read_integer(&in, INT64_MAX, &value) != Read::ok) {
            std::fprintf(stderr, "mismatch: %" PRId64 " cannot be read back\n", next);
            return mismatches + 1;
        }
        compare(static_cast<std::int32_t>(value), next++);
    }
    return mismatches;
}

double seconds_since(Clock::time_point begin)
{
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// The block of values from start written and read back; its mismatches. Apart from the
// search's loop, which then keeps its registers.
[[gnu::noinline]] std::int64_t read_block_back(std::int64_t start, ValueReader reader,
                                               std::vector<char>* text, InputBuffer* buffer)
{
    write_values(start, kBlock, text);
    return read_back(*text, start, kBlock, reader, buffer);
}

// Checks the blocks stride * worker, stride * (worker + kWorkers), ...; the exit status of a
// worker: 0 when all of its share matched, 1 otherwise. Domain: stride a power of two up to
// kMaxStride.
int check_share(int worker, int stride)
{
    const BatchSearch search = batch_search();
    const ValueReader reader = best_reader_path().functions.read;
    std::vector<char> text;
    std::vector<InputBuffer> buffer(1); // too large for the stack
    const auto begin = Clock::now();
    const auto powers = perfect_powers();
    std::int64_t mismatches = 0;
    std::int64_t checked = 0;
    double reported = 0;
    std::int32_t batch[kBatch];
    std::int64_t batch_sum = 0;
    std::int32_t batch_counted = 0;
    const std::int64_t step = kBlock * stride; // from one block of the share to the next
    for (std::int64_t start = INT32_MIN + step * worker; start <= INT32_MAX;
         start += step * kWorkers) {
        for (std::int64_t v = start; v < start + kBlock; ++v) {
            const auto x = static_cast<std::int32_t>(v);
            const Expected want = reference_power_base(x, powers);
            const auto in_batch = static_cast<int>(v % kBatch + kBatch) % kBatch;
            batch[in_batch] = x;
            batch_sum += want.result;
            batch_counted += want.counted ? 1 : 0;
            if (in_batch == kBatch - 1) {
                const PowerSum got = search(batch, kBatch);
                if (got.sum != batch_sum || got.nonpowers != batch_counted) {
                    if (++mismatches <= kShownMismatches)
                        std::fprintf(
                            stderr,
                            "mismatch: the batch of %d values from %" PRId32 ": sum %" PRId64
                            " counted %" PRId32 ", expected %" PRId64 " counted %" PRId32 "\n",
                            kBatch, batch[0], got.sum, got.nonpowers, batch_sum, batch_counted);
                }
                batch_sum = 0;
                batch_counted = 0;
            }
            std::int32_t nonpowers = 0;
            const std::int32_t got = smallest_power_base(x, &nonpowers);
            const bool counted = nonpowers != 0;
            if (got != want.result || counted != want.counted) {
                if (++mismatches <= kShownMismatches)
                    std::fprintf(stderr,
                                 "mismatch: x = %" PRId32 ": result %" PRId32 " counted %d, "
                                 "expected %" PRId32 " counted %d\n",
                                 x, got, counted, want.result, want.counted);
            }
        }
        if (reader != nullptr)
            mismatches += read_block_back(start, reader, &text, buffer.data());
        checked += kBlock;
        if (const double now = seconds_since(begin); now - reported >= kReportEvery) {
            reported = now;
            std::fprintf(
                stderr, "worker %d: %6.2f%% of its share, %.0f s, %" PRId64 " mismatches\n", worker,
                100.0 * static_cast<double>(checked * kWorkers * stride) / kTotal, now, mismatches);
        }
    }
    std::fprintf(stderr, "worker %d: %" PRId64 " values checked, %" PRId64 " mismatches\n", worker,
                 checked, mismatches);
    return checked * kWorkers * stride == kTotal && mismatches == 0 ? 0 : 1;
}

// The operating system's part: start a worker process for a share, and wait for one.
#ifdef _WIN32
using Worker = intptr_t;
constexpr Worker kNoWorker = -1;

Worker start_worker(int worker, int stride)
{
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0)
        return kNoWorker;
    char number[16];
    char every[16];
    std::snprintf(number, sizeof number, "%d", worker);
    std::snprintf(every, sizeof every, "%d", stride);
    return _spawnl(_P_NOWAIT, self, self, "--worker", number, every, nullptr);
}

bool worker_succeeded(Worker handle)
{
    int status = 0;
    return _cwait(&status, handle, _WAIT_CHILD) != -1 && status == 0;
}
#else
using Worker = pid_t;
constexpr Worker kNoWorker = -1;

// A fork, not a new program: the child runs its share and exits.
Worker start_worker(int worker, int stride)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(check_share(worker, stride));
    return child;
}

bool worker_succeeded(Worker child)
{
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

// The search, one value at a time and in one batch, on 0, 1, every perfect power below 2^31
// and the two neighbours of each, against the reference; the number of mismatches.
std::int64_t check_every_power()
{
    const auto powers = perfect_powers();
    std::vector<std::int32_t> values{-1, 0, 1, 2};
    for (const auto& power : powers)
        for (const std::int64_t x : {std::int64_t{power.first} - 1, std::int64_t{power.first},
                                     std::int64_t{power.first} + 1})
            if (x <= INT32_MAX)
                values.push_back(static_cast<std::int32_t>(x));
    std::int64_t mismatches = 0;
    std::int64_t want_sum = 0;
    std::int32_t want_counted = 0;
    for (const std::int32_t x : values) {
        const Expected want = reference_power_base(x, powers);
        std::int32_t nonpowers = 0;
        const std::int32_t got = smallest_power_base(x, &nonpowers);
        if (got != want.result || (nonpowers != 0) != want.counted) {
            if (++mismatches <= kShownMismatches)
                std::fprintf(stderr, "mismatch: x = %" PRId32 ": result %" PRId32 "\n", x, got);
        }
        want_sum += want.result;
        want_counted += want.counted ? 1 : 0;
    }
    const PowerSum got = batch_search()(values.data(), static_cast<std::int32_t>(values.size()));
    if (got.sum != want_sum || got.nonpowers != want_counted) {
        ++mismatches;
        std::fprintf(stderr, "mismatch: the batch of every perfect power and its neighbours\n");
    }
    return mismatches;
}

} // namespace

// verify_powers [--stride N]: with a stride, every Nth block of 2^20 values only (N a power
// of two up to kMaxStride), for an emulator too slow for all 2^32 within a check run.
int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--worker") == 0) {
        const long worker = std::strtol(argv[2], nullptr, 10);
        const long stride = std::strtol(argv[3], nullptr, 10);
        return worker >= 0 && worker < kWorkers && stride >= 1 && stride <= kMaxStride
                   ? check_share(static_cast<int>(worker), static_cast<int>(stride))
                   : 2;
    }
    int stride = 1;
    if (argc == 3 && std::strcmp(argv[1], "--stride") == 0)
        stride = static_cast<int>(std::strtol(argv[2], nullptr, 10));
    else if (argc != 1)
        stride = 0;
    if (stride < 1 || stride > kMaxStride || (stride & (stride - 1)) != 0) {
        std::fprintf(stderr, "usage: verify_powers [--stride N], N a power of two up to %d\n",
                     kMaxStride);
        return 2;
    }

    const auto begin = Clock::now();
    const std::int64_t power_mismatches = check_every_power();
    Worker workers[kWorkers];
    for (int w = 0; w < kWorkers; ++w) {
        workers[w] = start_worker(w, stride);
        if (workers[w] == kNoWorker) {
            std::perror("verify_powers: starting a worker");
            return 2;
        }
    }
    const auto failed = std::count_if(std::begin(workers), std::end(workers),
                                      [](Worker worker) { return !worker_succeeded(worker); });
    if (failed != 0 || power_mismatches != 0) {
        std::printf("perfect-power search and reader: %" PRId64
                    " mismatches on the perfect powers and their"
                    " neighbours; %d of %d workers found mismatches or failed\n",
                    power_mismatches, static_cast<int>(failed), kWorkers);
        return 1;
    }
    if (stride == 1)
        std::printf("perfect-power search and reader: %" PRId64 " of %" PRId64
                    " values checked in %.0f s, 0 mismatches\n",
                    kTotal, kTotal, seconds_since(begin));
    else
        std::printf(
            "perfect-power search and reader: every perfect power and its neighbours, and %" PRId64
            " of %" PRId64 " values (one block of 2^20 in every %d) checked in %.0f s,"
            " 0 mismatches\n",
            kTotal / stride, kTotal, stride, seconds_since(begin));
    return 0;
}
