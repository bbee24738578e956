// The C library's inline checked pread, where it would stand in for the one below, is not
// wanted here.
#undef _FORTIFY_SOURCE

#include "read_faults.h"

#ifdef __linux__
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace {

ReadFaultPlan plan;
std::atomic<long> reads{0}; // the run's threads read at once
std::atomic<long> plain_reads{0};

void make_fault()
{
    if (plan.fault == ReadFault::cut) {
        if (ftruncate(plan.fd, plan.at) != 0)
            throw std::runtime_error("ftruncate failed");
    } else if (plan.fault == ReadFault::blank) {
        struct stat status {};
        if (fstat(plan.fd, &status) != 0)
            throw std::runtime_error("fstat failed");
        const std::string blanks(static_cast<std::size_t>(status.st_size - plan.at), ' ');
        if (pwrite(plan.fd, blanks.data(), blanks.size(), plan.at) !=
            static_cast<ssize_t>(blanks.size()))
            throw std::runtime_error("pwrite failed");
    } else if (plan.fault == ReadFault::digits) {
        if (pwrite(plan.fd, "77777777", 8, plan.at) != 8)
            throw std::runtime_error("pwrite failed");
    } else if (plan.fault == ReadFault::append) {
        struct stat status {};
        const auto size = std::strlen(plan.appended);
        if (fstat(plan.fd, &status) != 0 ||
            pwrite(plan.fd, plan.appended, size, status.st_size) != static_cast<ssize_t>(size))
            throw std::runtime_error("append failed");
    } else if (plan.fault == ReadFault::swap) {
        char bytes[9];
        if (syscall(SYS_pread64, plan.fd, bytes, 9, plan.at) != 9) // not counted
            throw std::runtime_error("pread failed");
        std::swap(bytes[0], bytes[8]);
        if (pwrite(plan.fd, bytes, 9, plan.at) != 9)
            throw std::runtime_error("pwrite failed");
    }
}

} // namespace

void plan_read_fault(const ReadFaultPlan& p)
{
    plan = p;
    reads = 0;
    plain_reads = 0;
}

long positioned_reads()
{
    return reads;
}

long plain_reads_made()
{
    return plain_reads;
}

int file_in_memory(const std::string& bytes)
{
    const int fd = memfd_create("faulty", 0);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
        throw std::runtime_error("no file in memory");
    return fd;
}

// Every positioned read of this process comes here; those of the planned descriptor are
// counted, and the chosen one meets its fault. The rest is the system call itself.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): its names are reserved
extern "C" ssize_t pread(int fd, void* data, size_t size, off_t offset)
{
    if (fd == plan.fd) {
        const long nth = reads++;
        if (nth == plan.read)
            make_fault();
        if (plan.fault == ReadFault::fail && nth >= plan.read) {
            errno = EIO;
            return -1;
        }
    }
    return syscall(SYS_pread64, fd, data, size, offset);
}

// And every plain read, counted too: where a stream is to break, the planned descriptor's fail
// from the chosen one on.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): its names are reserved
extern "C" ssize_t read(int fd, void* data, size_t size)
{
    if (fd == plan.fd && plain_reads++ >= plan.read && plan.fault == ReadFault::fail_plain) {
        errno = EIO;
        return -1;
    }
    return syscall(SYS_read, fd, data, size);
}
#else
void plan_read_fault(const ReadFaultPlan&) {}

long positioned_reads()
{
    return 0;
}

long plain_reads_made()
{
    return 0;
}

int file_in_memory(const std::string&)
{
    return -1;
}
#endif
