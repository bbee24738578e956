// The platform layer on Windows (MinGW-w64): the C runtime's descriptors, one thread.
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

void use_binary_input()
{
    // Text mode would turn CR LF into LF, and the counts that reads return would no longer match
    // file offsets.
    _setmode(_fileno(stdin), _O_BINARY);
}

namespace {

// The kind of file that fd is (_S_IFREG, _S_IFDIR, ...), or 0 where it cannot be told.
unsigned kind_of(int fd)
{
    struct _stati64 status {};
    return _fstati64(fd, &status) == 0 ? static_cast<unsigned>(status.st_mode & _S_IFMT) : 0U;
}

// A folder read or opened as a file fails as it does on POSIX: EISDIR, where the C runtime
// says EINVAL or EACCES.
bool is_folder(int fd)
{
    return kind_of(fd) == _S_IFDIR;
}

bool is_folder(const char* path)
{
    struct _stati64 status {};
    return _stati64(path, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
}

} // namespace

long read_bytes(int fd, char* data, std::size_t size)
{
    const long n = _read(fd, data, static_cast<unsigned>(size));
    if (n < 0 && is_folder(fd))
        errno = EISDIR;
    return n;
}

int open_file(const char* path)
{
    const int fd = _open(path, _O_RDONLY | _O_BINARY);
    if (fd < 0 && errno == EACCES && is_folder(path))
        errno = EISDIR;
    return fd;
}

void close_file(int fd)
{
    _close(fd);
}

void seek_by(int fd, std::ptrdiff_t offset)
{
    _lseeki64(fd, offset, SEEK_CUR);
}

void seek_to(int fd, long long offset)
{
    _lseeki64(fd, offset, SEEK_SET);
}

bool regular_file(int, long long*, long long*)
{
    // The position and size stay unset here.
    return false;
}

long long file_offset(int fd)
{
    return kind_of(fd) == _S_IFREG ? _lseeki64(fd, 0, SEEK_CUR) : -1;
}

long read_bytes_at(int, char*, std::size_t, long long)
{
    errno = ENOSYS;
    return -1;
}

bool read_all_at(int, char*, std::size_t, long long)
{
    errno = ENOSYS;
    return false;
}

int usable_cores()
{
    return 1;
}

void run_on_threads(int, void* (*work)(void*), void* context)
{
    // One call does everything, because work takes shares until none is left.
    work(context);
}

void monitor_start(Monitor*) {}
void monitor_end(Monitor*) {}
void monitor_lock(Monitor*) {}
void monitor_unlock(Monitor*) {}
// Nothing blocks here, so a loop waiting for another thread's change would never end.
void monitor_wait(Monitor*) {}
void monitor_wake_all(Monitor*) {}

bool would_block(int error)
{
    return error == EAGAIN;
}

void wait_until_readable(int) {}

bool readable_within(int, int)
{
    // The caller goes straight to its read, which may then block.
    return true;
}

void widen_pipe(int, int) {}

bool asks_for_help(const char* arg)
{
    return std::strcmp(arg, "/?") == 0 || std::strcmp(arg, "--help") == 0;
}

char switch_letter(const char* arg)
{
    if (arg[0] != '/' || arg[1] == '\0' || arg[2] != '\0')
        return '\0';
    return arg[1] >= 'A' && arg[1] <= 'Z' ? static_cast<char>(arg[1] + ('a' - 'A')) : arg[1];
}

const char* text_end(const char* from, const char* to)
{
    const void* stop = std::memchr(from, kCtrlZ, static_cast<std::size_t>(to - from));
    return stop != nullptr ? static_cast<const char*>(stop) : to;
}

} // namespace platform
