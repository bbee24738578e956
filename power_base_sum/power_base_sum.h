// power_base_sum: reads n and n integers, replaces each perfect power (of its low 32 bits) by
// its base, prints the sum and then the number of non-powers.
#pragma once

#include <cstddef>
#include <cstdio>

// Standard input is read in blocks of at most this many bytes.
constexpr std::size_t kReadBlock = 65'536;

// The ways of reading values: the portable exact reader alone, or with a vector path in
// front of it for the common form of a value (x86-64: SSE2, or AVX2 where the processor has
// it). Each gives the same results; a run uses the best that the build and the processor
// have, unless use_reader_path chose another.
enum class ReaderPath { portable, sse2, avx2 };
bool reader_path_available(ReaderPath path);
// Domain: reader_path_available(path).
void use_reader_path(ReaderPath path);

// One whole run: reads from the file descriptor in, writes the sum to out and then
// "N nonpowers" to err, and returns the exit status: 0, or 1 after a one-line refusal on err
// and nothing on out. Where in can seek, it is left just after the last character used.
// block (1 to kReadBlock) is the size of each read; tests make it small to cut tokens.
int run_power_base_sum(int in, std::FILE* out, std::FILE* err, std::size_t block = kReadBlock);
