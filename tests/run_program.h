// Runs a built program as a child process on given input bytes and captures what it writes.
#pragma once

#include <string>

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;      // exit status, or -1 when a signal ended the child
    int signal = 0;       // the signal that ended the child, or 0
    long max_rss_kib = 0; // the child's peak resident memory
};

// Standard input is a file holding input; standard output and error are files read back.
RunResult run_program(const std::string& path, const std::string& input);

// Standard input is a pipe fed with head and then `repeat` copies of chunk, until the child
// stops reading.
RunResult run_program_streamed(const std::string& path, const std::string& head,
                               const std::string& chunk, long repeat);
