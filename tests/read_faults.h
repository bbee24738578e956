// Files in memory whose positioned reads go wrong at a chosen read, the same way on every
// run: the file is cut short, or its bytes from some offset on turn blank, or eight of its
// bytes become other digits, or two of its bytes eight apart trade places, or
// more bytes come at its end, or every read from then on fails; or a stream whose reads fail
// from a chosen one on. Tests drive the runs that read a
// regular file where it stands through every such moment. Linux only (the suites that link it
// define pread and read, which the programs' code then calls instead of the C library's).
#pragma once

#include <string>

enum class ReadFault {
    none,
    cut,        // the file is cut to `at` bytes just before the chosen read
    blank,      // its bytes from `at` to its end become spaces just before the chosen read
    digits,     // its eight bytes from `at` become the digits 77777777, its length unchanged
    swap,       // its bytes at `at` and `at` + 8 trade places
    append,     // `appended` is written after its end, as a writer that is not done yet writes
    fail,       // the chosen read and every later one fail with EIO
    fail_plain, // the chosen read(2) (counted apart: no positioned read) and every later one
                // fail with EIO: a stream that breaks
};

struct ReadFaultPlan {
    int fd = -1;   // the descriptor whose positioned reads are counted (opened for writing too)
    long read = 0; // the chosen one: 0 for the first read after the plan is made
    ReadFault fault = ReadFault::none;
    long long at = 0;
    const char* appended = "";
};

// Counts the positioned reads of plan.fd from now on, and makes the fault at the chosen one.
void plan_read_fault(const ReadFaultPlan& plan);

// The positioned reads of the planned descriptor since the plan was made, and its plain reads.
long positioned_reads();
long plain_reads_made();

// A file in memory that holds bytes, opened for reading and writing at its start; -1 where
// the system has none.
int file_in_memory(const std::string& bytes);
