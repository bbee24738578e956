// What the two programs need of the operating system, in one place: standard input as bytes
// and where Ctrl-Z ends it, raw reads of it and of the files named (opened and closed here),
// seeks that hand unread bytes back, whether a descriptor is a regular file (its position
// and size), positioned reads, the cores that the process may use and threads to run on
// them, waiting on a non-blocking input, the switch that asks for help, and the check of the
// output streams at exit. POSIX and Windows differ only here.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif
#endif

namespace platform {

#ifdef _WIN32
// A Ctrl-Z byte ends the input, as it does in a Windows text stream. Standard input is read
// as bytes all the same, so that offsets stay exact and CR is a blank like any other.
constexpr bool kCtrlZEndsInput = true;
#else
constexpr bool kCtrlZEndsInput = false;
#endif
constexpr char kCtrlZ = 0x1A;

// Whether the byte c ends the input here.
constexpr bool ends_input(int c)
{
    return kCtrlZEndsInput && c == kCtrlZ;
}

// Standard input as raw bytes. Called once, before the first read.
inline void use_binary_input()
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

// read(2): up to size bytes from fd; the count, 0 at the end of input, or -1 with errno set.
inline long read_bytes(int fd, char* data, std::size_t size)
{
#ifdef _WIN32
    return _read(fd, data, static_cast<unsigned>(size));
#else
    return static_cast<long>(read(fd, data, size));
#endif
}

// Opens the file at path for reading, as bytes: its descriptor, or -1 with errno set.
inline int open_file(const char* path)
{
#ifdef _WIN32
    return _open(path, _O_RDONLY | _O_BINARY);
#else
    return open(path, O_RDONLY | O_CLOEXEC);
#endif
}

// Closes a descriptor that open_file gave.
inline void close_file(int fd)
{
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
}

// Moves fd's position by offset bytes where fd can seek; elsewhere does nothing.
inline void seek_by(int fd, std::ptrdiff_t offset)
{
#ifdef _WIN32
    _lseeki64(fd, offset, SEEK_CUR);
#else
    lseek(fd, static_cast<off_t>(offset), SEEK_CUR);
#endif
}

// Reading a regular file on several threads at once: positioned reads, which move no file
// position and are safe against a file that shrinks meanwhile (a mapping is not), and threads.
// POSIX only; on Windows every input is read by one thread.
#ifdef _WIN32
constexpr bool kParallelFiles = false;
#else
constexpr bool kParallelFiles = true;
#endif

// Where fd's position stands, and how long the file is, where fd is a regular file; false for
// anything else (a pipe, a terminal, a socket).
inline bool regular_file(int fd, long long* position, long long* size)
{
#ifdef _WIN32
    (void)fd;
    (void)position;
    (void)size;
    return false;
#else
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    *position = lseek(fd, 0, SEEK_CUR);
    *size = status.st_size;
    return *position >= 0;
#endif
}

// pread(2): up to size bytes of fd from offset; the count, 0 at the end, or -1 with errno set.
// Domain: kParallelFiles.
inline long read_bytes_at(int fd, char* data, std::size_t size, long long offset)
{
#ifdef _WIN32
    (void)fd;
    (void)data;
    (void)size;
    (void)offset;
    errno = ENOSYS;
    return -1;
#else
    return static_cast<long>(pread(fd, data, size, static_cast<off_t>(offset)));
#endif
}

// All size bytes of fd from offset, in as many positioned reads as it takes: false when the
// file ends before them or cannot be read. Domain: kParallelFiles.
inline bool read_all_at(int fd, char* data, std::size_t size, long long offset)
{
    std::size_t got = 0;
    while (got < size) {
        const long n =
            read_bytes_at(fd, data + got, size - got, offset + static_cast<long long>(got));
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Sets fd's position to offset. Domain: fd a regular file.
inline void seek_to(int fd, long long offset)
{
#ifdef _WIN32
    _lseeki64(fd, offset, SEEK_SET);
#else
    lseek(fd, static_cast<off_t>(offset), SEEK_SET);
#endif
}

// The cores that this process may run on (its CPU affinity where the system has one).
inline int usable_cores()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set); // where it fails, the set stays empty: one core
    return std::max(CPU_COUNT(&set), 1);
#elif defined(_WIN32)
    return 1;
#else
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
#endif
}

// Runs work(context) on count threads at once, this one among them, and returns when all are
// done. Where a thread cannot be started, the ones that did start do all the work: each
// work(context) must take its share from context until none is left. Domain: kParallelFiles.
inline void run_on_threads(int count, void* (*work)(void*), void* context)
{
#ifdef _WIN32
    (void)count;
    work(context);
#else
    constexpr int kMostThreads = 64;
    pthread_t threads[kMostThreads];
    const int others = std::min(count - 1, kMostThreads);
    int started = 0;
    while (started < others && pthread_create(&threads[started], nullptr, work, context) == 0)
        ++started;
    work(context);
    for (int i = 0; i < started; ++i)
        pthread_join(threads[i], nullptr);
#endif
}

// Whether a read failed with error only because fd, opened non-blocking, has no data yet.
inline bool would_block(int error)
{
#if EAGAIN == EWOULDBLOCK
    return error == EAGAIN;
#else
    return error == EAGAIN || error == EWOULDBLOCK;
#endif
}

// Waits until fd, opened non-blocking, has data or its end. Windows has no such input for
// a console program, so there it returns at once.
inline void wait_until_readable(int fd)
{
#ifdef _WIN32
    (void)fd;
#else
    pollfd ready{fd, POLLIN, 0};
    poll(&ready, 1, -1);
#endif
}

// Whether arg asks for the usage text: --help, and on Windows also /?, as console programs
// take it there.
inline bool asks_for_help(const char* arg)
{
#ifdef _WIN32
    if (std::strcmp(arg, "/?") == 0)
        return true;
#endif
    return std::strcmp(arg, "--help") == 0;
}

// The reason close_stream gives for a write that failed before it was called: stdio keeps no
// errno of its own, and the one that the failure set may have been overwritten since.
constexpr int kReasonUnknown = -1;

// The errno of a failed flush or close, or kReasonUnknown where the C library set none.
inline int known_reason(int error)
{
    return error != 0 ? error : kReasonUnknown;
}

// Closes a stream and says whether everything meant for it was written: 0, or the errno of
// the flush or close that failed, or kReasonUnknown. A stream that was closed before the
// program started is no failure when nothing was meant for it: its flush has nothing to
// write, and only the close finds the descriptor gone.
inline int close_stream(std::FILE* stream)
{
    const bool failed_before = std::ferror(stream) != 0;
    // A C library may fail a flush for the error flag alone, and set no errno for it.
    errno = 0;
    if (std::fflush(stream) != 0) {
        const int reason = errno; // the write's own, whatever the close then sets
        std::fclose(stream);
        return known_reason(reason);
    }
    errno = 0;
    if (std::fclose(stream) != 0) {
        if (errno == EBADF && !failed_before)
            return 0;
        return known_reason(errno);
    }
    return failed_before ? kReasonUnknown : 0;
}

// Both streams (standard output and error, as out and err) are checked once, at the very end,
// so that the order in which the lines reach them stays what the default buffering makes it.
// Standard error carries half of the answer; when it cannot be written, nothing more can be said,
// but the status tells.
inline int finish(const char* program, int status, std::FILE* out, std::FILE* err)
{
    const int reason = close_stream(out);
    if (reason == kReasonUnknown)
        std::fprintf(err, "%s: write error\n", program);
    else if (reason != 0)
        std::fprintf(err, "%s: write error: %s\n", program, std::strerror(reason));
    if (reason != 0)
        status = 1;
    if (close_stream(err) != 0)
        status = 1;
    return status;
}

} // namespace platform
