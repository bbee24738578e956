// Runs a built program as a child process on given input bytes and captures what it writes.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;      // exit status, or -1 when a signal ended the child
    int signal = 0;       // the signal that ended the child, or 0
    long max_rss_kib = 0; // the child's peak resident memory
};

// Where the child's standard output goes.
// Where the child's standard output goes; with_stderr shares standard error's file, and
// RunResult::err then holds both streams in the order in which they were written.
enum class Stdout { file, full_device, closed, with_stderr };

// Standard input is a file holding input; standard output and error are files read back
// (standard output unless it is sent to /dev/full or closed).
RunResult run_program(const std::string& path, const std::string& input,
                      const std::vector<std::string>& args = {}, Stdout where = Stdout::file);

// Standard input is a pipe fed with head and then `repeat` copies of chunk, until the child
// stops reading.
RunResult run_program_streamed(const std::string& path, const std::string& head,
                               const std::string& chunk, long repeat);
