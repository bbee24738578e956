// popcount_upto: how many integers 0..N have exactly k one-bits, modulo 998,244,353, for N
// given in hexadecimal: one whole run, from the input to both output lines.
#pragma once

#include "count.h"

#include <cstdio>

// The program's name, as its messages begin.
constexpr const char* kPopcountUptoName = "popcount_upto";

// Where a run changes its way: tests lower them. A number of threaded_from digits or more is
// counted on the cores that the process may use, a core for each thread_share digits at most,
// and a regular file with that many bytes or more left is scanned for N on them (a core for
// each scan_share bytes at most), scan_round pieces of 64 KiB at a time; a regular file with
// in_place_from bytes or more left is read where it stands when N is long (neither copied nor
// held: a copy of hundreds of megabytes costs more than counting it). The settings change how
// fast a run is, never what it gives.
struct PopcountSettings {
    int threaded_from = 1 << 17;       // more than kStaticHexDigits
    long long thread_share = 1 << 18;  // 1 or more
    long long scan_share = 1 << 22;    // 1 or more
    long long in_place_from = 1 << 16; // 1 or more
    int scan_round = 256;              // 1 to 256
};

// One whole run on the input read from the descriptor in: reads N and k, writes N and its
// bits as "DIGITS=BITS" to err (unless quiet), then the count to out, and returns the exit
// status: 0, or 1 after a one-line refusal on err and nothing on out. Where in can seek, it is
// left just after the last character used: the blank that ends k.
int run_popcount_upto(int in, std::FILE* out, std::FILE* err, bool quiet = false,
                      const PopcountSettings& settings = {});

// The same run with N and k given as operands, each read as that token of the input would
// be: the same output, refusals and status. An N that holds more than its one token (and
// blanks) is refused as a wrong argument, with status 2; a k that does, as k is.
int run_popcount_upto_operands(const char* number, const char* count, std::FILE* out,
                               std::FILE* err, bool quiet = false,
                               const PopcountSettings& settings = {});
