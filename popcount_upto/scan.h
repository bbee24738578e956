// The scan of a regular file for N's token, with positioned reads from where the run stands:
// where N's digits begin and end, and the weighted sums of them, the first of the two readings
// of a long N that is counted where it stands. A long N is scanned on threads, a piece each at
// a time.
#pragma once

#include "kernels.h"
#include "weighted_sum.h"

// The file is read in pieces of this many bytes.
constexpr int kScanPiece = 1 << 16;

// A scan on threads: count threads (1: this one alone) read round pieces at a time, each
// round taken in order once it is read. Domain: count 1 to platform::kMostThreads, round 1 to
// kMostRoundPieces.
struct ScanThreads {
    int count;
    int round;
};
constexpr int kMostRoundPieces = 256; // 16 MiB

// What a scan finds of N's token: the plain case that reading in place serves (more than
// kStaticHexDigits and at most kMaxHexDigits characters, no NUL in them, a blank after them),
// more than kMaxHexDigits digits (refused, whatever follows), or anything else, which the run
// that reads a copy serves.
enum class Scan { plain, too_long, other };

// The token of N in the regular file fd from position on: where it begins and where it ends
// (the blank after it), with the weighted sum of its digits added to *sum. Where it holds too
// many digits, *end is where the run that reads a copy leaves the file: after the blank that
// ends the token, or after the byte that shows it too long. piece: room for kScanPiece bytes,
// read into where the scan has no threads' rooms. Past the first piece, threads read the pieces;
// the result is the one-thread scan's, as the file was at each read (on one thread where there is
// no memory for the threads' rooms). Domain: platform::kPositionedReads.
Scan find_number(int fd, long long position, const Kernels& kernels, ScanThreads threads,
                 char* piece, long long* begin, long long* end, DigitSum* sum);
