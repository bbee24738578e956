// What reading a regular file costs before any parsing, four ways, each folding the file's
// bytes into one word so that every byte is looked at once, at little cost: positioned reads
// of 64 KiB (power_base_sum's chunks are read this way), positioned reads of 1 MiB, or a
// mapping of the whole file, its pages mapped as they are first touched or all at once
// before. For the benchmark only; Linux.
//   file_reads pread64k|pread1m|mmap|mmap_populate FILE
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes folded into one word, eight at a time: a look at each that costs little.
unsigned long long fold(const char* p, std::size_t n)
{
    unsigned long long folded = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        unsigned long long word = 0;
        std::memcpy(&word, p + i, 8);
        folded ^= word;
    }
    for (; i < n; ++i)
        folded ^= static_cast<unsigned char>(p[i]);
    return folded;
}

unsigned long long by_reads(int fd, std::size_t block)
{
    char* buffer = static_cast<char*>(std::malloc(block));
    unsigned long long count = 0;
    off_t at = 0;
    for (ssize_t n; buffer != nullptr && (n = pread(fd, buffer, block, at)) > 0; at += n)
        count ^= fold(buffer, static_cast<std::size_t>(n));
    std::free(buffer);
    return count;
}

unsigned long long by_mapping(int fd, int flags)
{
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_size == 0)
        return 0;
    const auto size = static_cast<std::size_t>(status.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | flags, fd, 0);
    if (map == MAP_FAILED)
        return 0;
    const unsigned long long count = fold(static_cast<const char*>(map), size);
    munmap(map, size);
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    const int fd = argc == 3 ? open(argv[2], O_RDONLY) : -1;
    if (fd < 0) {
        std::fprintf(stderr, "usage: file_reads pread64k|pread1m|mmap|mmap_populate FILE\n");
        return 2;
    }
    unsigned long long count = 0;
    bool known = true;
    if (std::strcmp(argv[1], "pread64k") == 0)
        count = by_reads(fd, std::size_t{1} << 16);
    else if (std::strcmp(argv[1], "pread1m") == 0)
        count = by_reads(fd, std::size_t{1} << 20);
    else if (std::strcmp(argv[1], "mmap") == 0)
        count = by_mapping(fd, 0);
    else if (std::strcmp(argv[1], "mmap_populate") == 0)
        count = by_mapping(fd, MAP_POPULATE); // every page mapped before the first look
    else
        known = false;
    std::printf("%llx\n", count);
    close(fd);
    return known ? 0 : 2;
}
