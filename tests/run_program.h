// Runs a built program as a child process on given input bytes and captures what it writes.
#pragma once

#include "address_sanitizer.h"

#include <string>
#include <vector>

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;      // exit status, or -1 when a signal ended the child
    int signal = 0;       // the signal that ended the child, or 0
    long max_rss_kib = 0; // the child's peak resident memory
    long long fed = 0;    // bytes that a streamed standard input took before the child stopped
};

// The programs under test are the host build's, named at compile time, unless the environment
// names a cross build: NUMBER_TOOLS_TARGET=windows, or the Debian name of an architecture that
// user-mode qemu runs (cmake/architectures.txt), and NUMBER_TOOLS_BUILD=its build
// directory. The program is then started under Wine or qemu, and on Windows both output
// streams must end every line in CR LF, which the result gives back as LF. A target that is
// not known, or a build directory that does not hold both programs, ends the suite at its
// first run with a one-line message and status 2: no test runs the host's programs instead.
enum class Target { host, windows, emulated };
Target target();

// Where the child's standard output goes; with_stderr shares standard error's file, and
// RunResult::err then holds both streams in the order in which they were written.
enum class Stdout { file, full_device, closed, with_stderr };

// Where the child's standard error goes; RunResult::err is empty unless it is a file.
enum class Stderr { file, full_device, closed };

// Standard input is a file holding input; standard output and error are files read back
// (standard output unless it is sent to /dev/full or closed).
RunResult run_program(const std::string& path, const std::string& input,
                      const std::vector<std::string>& args = {}, Stdout where = Stdout::file,
                      Stderr err_where = Stderr::file);

// Standard inputs that are no plain file or pipe.
enum class Stdin {
    directory,        // reading fails at once (EISDIR)
    closed,           // reading fails at once (EBADF)
    nonblocking_pipe, // O_NONBLOCK: the pieces arrive 300 ms apart, so reads find no data
    reset_socket,     // TCP on loopback: the pieces, then the peer resets the connection
    stopped_socket,   // TCP on loopback with a receive timeout: the first piece, then, once
                      // the child waits in a read of its standard input (or the run fails),
                      // it is stopped and continued, and the read fails with EINTR; then the
                      // other pieces
};

// Standard output and error are files read back.
RunResult run_program_with_stdin(const std::string& path, Stdin kind,
                                 const std::vector<std::string>& pieces = {});

// Standard input is a pipe fed with head and then `repeat` copies of chunk, until the child
// stops reading; RunResult::fed counts the bytes that the pipe took (the child's reads, and
// at most a pipe's capacity more).
RunResult run_program_streamed(const std::string& path, const std::string& head,
                               const std::string& chunk, long repeat);
