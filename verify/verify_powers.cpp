// Runs the perfect-power search on every one of the 2^32 signed 32-bit values and compares its
// result, and whether it counted the value as a non-power, with the exact integer reference.
// Two processes share the work: each checks every other block of 2^20 values, one call at a
// time, so neither touches the other's counter. Progress goes to standard error every few
// seconds. Exit status 0 when nothing differed, 1 otherwise.
#include "power_base.h"
#include "power_reference.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kWorkers = 2;
constexpr std::int64_t kBlock = std::int64_t{1} << 20;
constexpr std::int64_t kTotal = std::int64_t{1} << 32;
constexpr int kShownMismatches = 10;

struct Shared {
    std::atomic<std::int64_t> checked[kWorkers];
    std::atomic<std::int64_t> mismatches[kWorkers];
};

// Checks the blocks worker, worker + kWorkers, ...; returns the number of mismatches.
std::int64_t check_share(int worker, Shared* shared)
{
    const auto powers = perfect_powers();
    std::int64_t mismatches = 0;
    for (std::int64_t start = INT32_MIN + worker * kBlock; start <= INT32_MAX;
         start += kWorkers * kBlock) {
        for (std::int64_t v = start; v < start + kBlock; ++v) {
            const auto x = static_cast<std::int32_t>(v);
            const Expected want = reference_power_base(x, powers);
            const std::int32_t before = nonpowers;
            const std::int32_t got = smallest_power_base(x);
            const bool counted = nonpowers != before;
            if (got != want.result || counted != want.counted) {
                if (++mismatches <= kShownMismatches)
                    std::fprintf(stderr,
                                 "mismatch: x = %" PRId32 ": result %" PRId32 " counted %d, "
                                 "expected %" PRId32 " counted %d\n",
                                 x, got, counted, want.result, want.counted);
            }
        }
        shared->checked[worker] += kBlock;
        shared->mismatches[worker] = mismatches;
    }
    return mismatches;
}

std::int64_t sum(const std::atomic<std::int64_t>* values)
{
    std::int64_t total = 0;
    for (int i = 0; i < kWorkers; ++i)
        total += values[i];
    return total;
}

} // namespace

int main()
{
    void* memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::perror("verify_powers: mmap");
        return 2;
    }
    Shared* const shared = std::construct_at(static_cast<Shared*>(memory));
    pid_t children[kWorkers];
    for (int w = 0; w < kWorkers; ++w) {
        children[w] = fork();
        if (children[w] < 0) {
            std::perror("verify_powers: fork");
            return 2;
        }
        if (children[w] == 0)
            _exit(check_share(w, shared) == 0 ? 0 : 1);
    }

    const auto begin = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    int running = kWorkers;
    bool failed = false;
    while (running > 0) {
        for (int slept = 0; slept < 50 && running > 0; ++slept) {
            int status = 0;
            const pid_t done = waitpid(-1, &status, WNOHANG);
            if (done > 0) {
                --running;
                failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        const double checked = static_cast<double>(sum(shared->checked));
        const double rate = checked / seconds();
        std::fprintf(stderr,
                     "%6.2f%% checked, %.0f values/s, %.0f s left, %" PRId64 " mismatches\n",
                     100.0 * checked / static_cast<double>(kTotal), rate,
                     rate > 0 ? (static_cast<double>(kTotal) - checked) / rate : 0.0,
                     sum(shared->mismatches));
    }
    const std::int64_t mismatches = sum(shared->mismatches);
    std::printf("perfect-power search: %" PRId64 " of %" PRId64 " values checked in %.0f s, "
                "%" PRId64 " mismatches\n",
                sum(shared->checked), kTotal, seconds(), mismatches);
    return failed || mismatches != 0 || sum(shared->checked) != kTotal ? 1 : 0;
}
