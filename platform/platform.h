// What the two programs need of the operating system, in one place: standard input as bytes
// and where Ctrl-Z ends it, raw reads of it and of the files named (opened and closed here),
// seeks that hand unread bytes back, whether a descriptor is a regular file (its position
// and size), positioned reads, the cores that the process may use and threads to run on
// them, waiting on an input that has no data yet, a pipe's size, the switch that asks for
// help, and the instruction sets of the processor. POSIX and Windows differ only here: this header
// and one of platform_posix.cpp and platform_windows.cpp, chosen by the build (features.cpp serves
// both).
#pragma once

#include <cstddef>

namespace platform {

#ifdef _WIN32
// A Ctrl-Z byte ends the input, as it does in a Windows text stream. Standard input is read
// as bytes all the same, so that offsets stay exact and CR is a blank like any other.
constexpr bool kCtrlZEndsInput = true;
// Every input is read by one thread.
constexpr bool kPositionedReads = false;
#else
constexpr bool kCtrlZEndsInput = false;
// A regular file may be read on several threads at once: positioned reads, which move no file
// position and are safe against a file that shrinks meanwhile (a mapping is not), and threads.
constexpr bool kPositionedReads = true;
#endif
constexpr char kCtrlZ = 0x1A;

// Standard input as raw bytes. Called once, before the first read.
void use_binary_input();

// read(2): up to size bytes from fd; the count, 0 at the end of input, or -1 with errno set.
// A read that a signal interrupts (EINTR) is made again.
long read_bytes(int fd, char* data, std::size_t size);

// Opens the file at path for reading, as bytes: its descriptor, or -1 with errno set.
int open_file(const char* path);

// Closes a descriptor that open_file gave.
void close_file(int fd);

// Moves fd's position by offset bytes where fd can seek; elsewhere does nothing.
void seek_by(int fd, std::ptrdiff_t offset);

// Sets fd's position to offset. Domain: fd a regular file.
void seek_to(int fd, long long offset);

// Where fd's position stands, and how long the file is, where fd is a regular file; false for
// anything else (a pipe, a terminal, a socket), and on Windows for every input.
bool regular_file(int fd, long long* position, long long* size);

// Where fd's position stands where fd is a regular file, on every platform; -1 elsewhere.
long long file_offset(int fd);

// pread(2): up to size bytes of fd from offset; the count, 0 at the end, or -1 with errno set.
// A read that a signal interrupts is made again. Domain: kPositionedReads.
long read_bytes_at(int fd, char* data, std::size_t size, long long offset);

// All size bytes of fd from offset, in as many positioned reads as it takes: false when the
// file ends before them or cannot be read. Domain: kPositionedReads.
bool read_all_at(int fd, char* data, std::size_t size, long long offset);

// The cores that this process may use (its CPU affinity where the system has one); 1 on
// Windows, where every input is read by one thread.
int usable_cores();

// The most threads that run_on_threads starts: a run never uses more.
constexpr int kMostThreads = 64;

// Runs work(context) on count threads at once, this one among them (at most kMostThreads), and
// returns when all are done. Where a thread cannot be started, the ones that did start do all the
// work: each work(context) must take its share from context until none is left. Domain:
// kPositionedReads.
void run_on_threads(int count, void* (*work)(void*), void* context);

// A lock and a wake-up that threads of run_on_threads share (a POSIX mutex and condition
// variable, in storage of its own, so that no caller sees the system's headers). Windows runs
// one thread, and there each does nothing. Domain: monitor_start before any other use, and
// monitor_wait with the lock held.
struct Monitor {
    alignas(16) unsigned char storage[128];
};
void monitor_start(Monitor* monitor);
void monitor_end(Monitor* monitor);
void monitor_lock(Monitor* monitor);
void monitor_unlock(Monitor* monitor);
void monitor_wait(Monitor* monitor); // lets the lock go until woken, then takes it again
void monitor_wake_all(Monitor* monitor);

// Whether a read failed with error only because fd, opened non-blocking, has no data yet.
bool would_block(int error);

// Waits until fd, opened non-blocking, has data or its end. Windows has no such input for
// a console program, so there it returns at once.
void wait_until_readable(int fd);

// Whether a read of fd would return at once (data, its end, or an error) within milliseconds
// (0: now). Domain: kPositionedReads.
bool readable_within(int fd, int milliseconds);

// Asks for a pipe's buffer of bytes bytes, where fd is a pipe and the system lets its size be
// set (Linux); else does nothing. A larger buffer lets a writer run further ahead of the reads.
void widen_pipe(int fd, int bytes);

// The instruction sets of this processor that the programs' vector paths use, one bit each
// (x86-64; none on other processors). Each run asks once, and chooses its kernels from the
// answer: each program's table of paths says what each needs.
using Features = unsigned;
constexpr Features kAvx2 = 1u << 0;
constexpr Features kBmi1 = 1u << 1;
constexpr Features kBmi2 = 1u << 2;
constexpr Features kAvx512f = 1u << 3;
constexpr Features kAvx512bw = 1u << 4;
constexpr Features kAvx512vl = 1u << 5;
constexpr Features kAvx512vbmi = 1u << 6;
constexpr Features kAvx512vbmi2 = 1u << 7;
constexpr Features kPopcnt = 1u << 8;
constexpr Features kAllFeatures = (1u << 9) - 1;
Features processor_features();

// Whether features holds every one of needs.
constexpr bool has_all(Features features, Features needs)
{
    return (needs & ~features) == 0;
}

// Whether arg asks for the usage text: --help, and on Windows also /?, as console programs
// take it there.
bool asks_for_help(const char* arg);

// The letter of arg where arg is a switch written this platform's own way, else '\0': on
// Windows a slash and one letter (/q or /Q gives 'q'), as its console programs take switches.
char switch_letter(const char* arg);

// Where text read into from..to ends: at its first Ctrl-Z byte where kCtrlZEndsInput, else
// at to.
const char* text_end(const char* from, const char* to);

} // namespace platform
