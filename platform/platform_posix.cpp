// The platform layer on POSIX systems (Linux, the BSDs, macOS).
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

namespace platform {

namespace {

// read(2) where offset < 0, else pread(2), made again while a signal interrupts it.
long read_some(int fd, char* data, std::size_t size, long long offset)
{
    ssize_t n = 0;
    do {
        // A negative offset selects read, which moves the file position, so a positioned caller
        // must pass an offset of 0 or more; pread leaves the position alone.
        n = offset < 0 ? read(fd, data, size) : pread(fd, data, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

} // namespace

void use_binary_input() {}

long read_bytes(int fd, char* data, std::size_t size)
{
    return read_some(fd, data, size, -1);
}

int open_file(const char* path)
{
    return open(path, O_RDONLY | O_CLOEXEC);
}

void close_file(int fd)
{
    close(fd);
}

void seek_by(int fd, std::ptrdiff_t offset)
{
    // On a pipe or terminal lseek fails and changes nothing, so the result is dropped.
    lseek(fd, static_cast<off_t>(offset), SEEK_CUR);
}

void seek_to(int fd, long long offset)
{
    lseek(fd, static_cast<off_t>(offset), SEEK_SET);
}

bool regular_file(int fd, long long* position, long long* size)
{
    struct stat status {};
    // For anything but a regular file this returns before either output is written, so callers
    // must not use them after false.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    *position = lseek(fd, 0, SEEK_CUR);
    *size = status.st_size;
    return *position >= 0;
}

long long file_offset(int fd)
{
    long long position = 0;
    long long size = 0;
    return regular_file(fd, &position, &size) ? position : -1;
}

long read_bytes_at(int fd, char* data, std::size_t size, long long offset)
{
    return read_some(fd, data, size, offset);
}

bool read_all_at(int fd, char* data, std::size_t size, long long offset)
{
    std::size_t got = 0;
    while (got < size) {
        // A read may stop short: with size 10 and 6 bytes got, the next pass asks for 4 bytes at
        // offset + 6.
        const long n =
            read_bytes_at(fd, data + got, size - got, offset + static_cast<long long>(got));
        // Zero means the file ended early, and without this exit the loop would never finish; a
        // size of 0 never gets here and succeeds.
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

int usable_cores()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set); // where it fails, the set stays empty: one core
    return std::max(CPU_COUNT(&set), 1);
#else
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
#endif
}

void run_on_threads(int count, void* (*work)(void*), void* context)
{
    pthread_t threads[kMostThreads - 1];
    // The calling thread is one of count: a count of 1 starts no thread, and a count of 100 starts
    // 63.
    const int others = std::min(count - 1, kMostThreads - 1);
    int started = 0;
    // Stops at the first thread that cannot be started, so started is also the number of valid
    // handles to join.
    while (started < others && pthread_create(&threads[started], nullptr, work, context) == 0)
        ++started;
    work(context);
    // Joining before the return lets context live on the caller's stack.
    for (int i = 0; i < started; ++i)
        pthread_join(threads[i], nullptr);
}

namespace {

struct MonitorParts {
    pthread_mutex_t mutex;
    pthread_cond_t woken;
};
static_assert(sizeof(MonitorParts) <= sizeof(Monitor::storage));

MonitorParts* parts_of(Monitor* monitor)
{
    return reinterpret_cast<MonitorParts*>(monitor->storage);
}

} // namespace

void monitor_start(Monitor* monitor)
{
    // Built inside the caller's storage, so nothing is allocated and monitor_end has no memory to
    // free.
    auto* parts = new (monitor->storage) MonitorParts;
    pthread_mutex_init(&parts->mutex, nullptr);
    pthread_cond_init(&parts->woken, nullptr);
}

void monitor_end(Monitor* monitor)
{
    // No thread may still wait on the condition or hold the mutex here.
    pthread_cond_destroy(&parts_of(monitor)->woken);
    pthread_mutex_destroy(&parts_of(monitor)->mutex);
}

void monitor_lock(Monitor* monitor)
{
    pthread_mutex_lock(&parts_of(monitor)->mutex);
}

void monitor_unlock(Monitor* monitor)
{
    pthread_mutex_unlock(&parts_of(monitor)->mutex);
}

void monitor_wait(Monitor* monitor)
{
    // The wait can also return without a wake-up, so a caller must test its condition again, in a
    // loop, under the lock.
    pthread_cond_wait(&parts_of(monitor)->woken, &parts_of(monitor)->mutex);
}

void monitor_wake_all(Monitor* monitor)
{
    pthread_cond_broadcast(&parts_of(monitor)->woken);
}

bool would_block(int error)
{
    // Where the two are one value (Linux), a second comparison would only repeat the first.
#if EAGAIN == EWOULDBLOCK
    return error == EAGAIN;
#else
    return error == EAGAIN || error == EWOULDBLOCK;
#endif
}

void wait_until_readable(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    // The timeout of -1 sets no time limit. poll reports a hang-up or error unasked, so a closed
    // pipe ends the wait too.
    poll(&ready, 1, -1);
}

bool readable_within(int fd, int milliseconds)
{
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, milliseconds) != 0; // an error of poll's own: let the read tell
}

void widen_pipe(int fd, int bytes)
{
#ifdef F_SETPIPE_SZ
    fcntl(fd, F_SETPIPE_SZ, bytes); // where it fails, the pipe keeps its size
#else
    (void)fd;
    (void)bytes;
#endif
}

bool asks_for_help(const char* arg)
{
    return std::strcmp(arg, "--help") == 0;
}

char switch_letter(const char* /*arg*/)
{
    return '\0';
}

const char* text_end(const char* /*from*/, const char* to)
{
    // Ctrl-Z is an ordinary byte here, so the text runs to the end of what was read.
    return to;
}

} // namespace platform
