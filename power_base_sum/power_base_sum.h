// power_base_sum: reads n and n integers, replaces each perfect power (of its low 32 bits) by
// its base, prints the sum and then the number of non-powers: one whole run.
#pragma once

#include "file_threads.h"
#include "input.h"
#include "platform.h"
#include "values.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

// The program's name, as its messages begin.
constexpr const char* kPowerBaseSumName = "power_base_sum";

// A way of reading and summing values, its name and what it needs of the processor: the
// portable exact reader and search alone, or a vector path in front of them for the common form
// of a value. Each gives the same results.
struct ReaderPath {
    const char* name;
    platform::Features needs;
    Path functions;
};

// The paths of this build, the fastest first (x86-64: the AVX2 reader and search, which need
// AVX2, BMI1 and BMI2; the SSE2 reader with the portable search); the last, the portable one,
// needs nothing.
std::span<const ReaderPath> reader_paths();

// The first path that a processor with features can run; the one for this processor.
const ReaderPath& best_reader_path_for(platform::Features features);
const ReaderPath& best_reader_path();

// A regular file is read on several threads from this many chunks on (POSIX).
constexpr int kParallelFrom = 2;

// A run with all reads at most this many values: no more can be counted.
constexpr std::int32_t kMostValues = INT32_MAX;

// How a run reads. Tests cut tokens with small blocks, and chunks with small chunks.
struct RunSettings {
    const ReaderPath* path = &best_reader_path(); // domain: a path that this processor runs
    std::size_t block = kReadBlock;               // the size of each read, 1 to kReadBlock
    // Threads for a regular file: none where threaded is false; else with threads 0, one for
    // each core that the process may use where the file holds kParallelFrom chunks or more
    // after the count; with threads 1 to 64, that many for any regular file.
    bool threaded = true;
    int threads = 0;
    std::size_t chunk = std::size_t{1} << 20; // the bytes that a thread takes at a time, >= 1
    int most_chunks = kMostChunks;            // the most chunks of a file: 1 to kMostChunks
    std::int32_t most_values = kMostValues;   // with all, the most values read: 1 to kMostValues
    ThreadHooks hooks{nullptr, nullptr, nullptr,
                      nullptr}; // for tests: how the threads of a stream meet
};

// What a run is asked for: with all, no count comes first and every value up to the end of
// input is read; the input is the file_count files (each "-" is standard input) one after
// another, or standard input where there are none.
struct Request {
    bool all = false;
    char* const* files = nullptr;
    int file_count = 0;
};

// One whole run: reads from the file descriptor in (standard input), writes the sum to out
// and then "N nonpowers" to err, and returns the exit status: 0, or 1 after a one-line refusal
// on err and nothing on out ("out of memory" where there is none for the input's buffer).
// Where standard input can seek, it is left just after the last
// character used. The settings change how fast it runs, never what it gives.
int run_power_base_sum(int in, std::FILE* out, std::FILE* err, const RunSettings& settings = {},
                       const Request& request = {});
