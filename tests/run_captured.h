// Drives one whole run of a program in-process on given bytes, capturing both streams; used
// by the fuzz targets and the in-process tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <csignal>
#include <thread>
#include <unistd.h>
#endif

struct Captured {
    int status;
    std::string out, err;
};

namespace captured_detail {

// Where the run leaves the input: the position of its descriptor.
inline long offset_of(int fd)
{
#ifdef _WIN32
    return static_cast<long>(_lseeki64(fd, 0, SEEK_CUR));
#else
    return static_cast<long>(lseek(fd, 0, SEEK_CUR));
#endif
}

// Everything written to a temporary file, from its start.
inline std::string read_all(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    return text;
}

// A temporary file, deleted when closed. Windows' own tmpfile names its files from a counter
// that every process starts alike, so that suites run side by side collide: there the name
// holds the process id.
inline std::FILE* temporary_file()
{
#ifdef _WIN32
    static unsigned serial = 0;
    const char* directory = std::getenv("TEMP");
    char name[512];
    std::snprintf(name, sizeof name, "%s\\run_captured_%d_%u",
                  directory != nullptr ? directory : ".", _getpid(), serial++);
    return std::fopen(name, "w+bD"); // D: deleted when closed
#else
    return std::tmpfile();
#endif
}

} // namespace captured_detail

// The input is a file with a descriptor of its own, as standard input would have (a file in
// memory on Linux, a temporary file elsewhere); in_offset receives where the run left it.
template <typename Run>
Captured run_captured(Run run, const std::uint8_t* data, std::size_t size,
                      long* in_offset = nullptr)
{
    Captured result;
#ifdef __linux__
    const int fd = memfd_create("input", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) ||
        lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    std::FILE* in = fdopen(fd, "r");
    char* out_text = nullptr;
    char* err_text = nullptr;
    std::size_t out_size = 0;
    std::size_t err_size = 0;
    std::FILE* out = open_memstream(&out_text, &out_size);
    std::FILE* err = open_memstream(&err_text, &err_size);
    if (in == nullptr || out == nullptr || err == nullptr)
        std::abort();
    result.status = run(in, out, err);
    if (in_offset != nullptr)
        *in_offset = captured_detail::offset_of(fd);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    result.out.assign(out_text, out_size);
    result.err.assign(err_text, err_size);
    std::free(out_text);
    std::free(err_text);
#else
    std::FILE* in = captured_detail::temporary_file();
    std::FILE* out = captured_detail::temporary_file();
    std::FILE* err = captured_detail::temporary_file();
    if (in == nullptr || out == nullptr || err == nullptr ||
        std::fwrite(data, 1, size, in) != size || std::fflush(in) != 0)
        std::abort();
    std::rewind(in);
    result.status = run(in, out, err);
    if (in_offset != nullptr)
        *in_offset = captured_detail::offset_of(fileno(in));
    result.out = captured_detail::read_all(out);
    result.err = captured_detail::read_all(err);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
#endif
    return result;
}

#ifndef _WIN32
// How the pipe of run_captured_on_pipe is fed.
enum class Feed {
    thread,   // by a thread of its own, as a program before the run would
    first,    // whole before the run, and closed: every read takes what it asks for
    bytewise, // by a thread, one byte a write
};

// The input is a pipe, fed as feed says: no file to seek in or to read where it stands. What
// the run leaves unread is thrown away (the writer's next write fails with EPIPE).
// Domain: with Feed::first, input fits in a pipe (64 KiB).
template <typename Run>
Captured run_captured_on_pipe(Run run, const std::string& input, Feed feed = Feed::thread)
{
    int ends[2];
    if (pipe(ends) != 0)
        std::abort();
    std::signal(SIGPIPE, SIG_IGN);
    const auto write_all = [&input, feed](int fd) {
        const std::size_t most = feed == Feed::bytewise ? 1 : input.size();
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(fd, input.data() + done, std::min(most, input.size() - done));
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    };
    std::thread writer;
    if (feed == Feed::first)
        write_all(ends[1]);
    else
        writer = std::thread(write_all, ends[1]);
    std::FILE* out = captured_detail::temporary_file();
    std::FILE* err = captured_detail::temporary_file();
    if (out == nullptr || err == nullptr)
        std::abort();
    const int status = run(ends[0], out, err);
    close(ends[0]);
    if (writer.joinable())
        writer.join();
    Captured c{status, captured_detail::read_all(out), captured_detail::read_all(err)};
    std::fclose(out);
    std::fclose(err);
    return c;
}
#endif

// A refusal: nothing on standard output, one line "program: ..." on standard error, status 1.
inline bool is_refusal(const Captured& c, const std::string& program)
{
    const std::string prefix = program + ": ";
    return c.status == 1 && c.out.empty() && c.err.size() > prefix.size() + 1 &&
           c.err.compare(0, prefix.size(), prefix) == 0 && c.err.find('\n') == c.err.size() - 1;
}

// A run on a file that changed while it was read: the run on the file as it was, or on the
// file as it became, or a refusal whose last line is the program's (after a line cut short).
inline bool ran_as_it_was_or_became(const Captured& c, const Captured& was, const Captured& became,
                                    const std::string& program)
{
    const auto same = [&c](const Captured& other) {
        return c.status == other.status && c.out == other.out && c.err == other.err;
    };
    const std::size_t last = c.err.rfind('\n', c.err.size() < 2 ? 0 : c.err.size() - 2);
    const std::string last_line = c.err.substr(last == std::string::npos ? 0 : last + 1);
    return same(was) || same(became) || is_refusal({1, "", last_line}, program);
}

// Everything written to a stream that a run wrote to, from its start; the stream is closed.
inline std::string written_to(std::FILE* stream)
{
    std::string text = captured_detail::read_all(stream);
    std::fclose(stream);
    return text;
}

// Stops the fuzzer with the input that broke the contract.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "contract broken: %s\n", #condition);                             \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
