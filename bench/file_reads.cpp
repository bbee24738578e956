// What reading a regular file costs before any parsing, each way folding the file's bytes into
// one word so that every byte is looked at once, at little cost: positioned reads of 64 KiB
// (power_base_sum's chunks are read this way), positioned reads of 1 MiB, or a mapping of the
// whole file, its pages mapped as they are first touched or all at once before; and as
// power_base_sum reads a file on every core, its chunks of 1 MiB taken in turn by a thread for
// each core that the process may use, each read by positioned reads of 64 KiB: folded alone
// (chunks), or with the blanks that end its tokens counted too, 32 bytes a step with AVX2
// where the processor has it (blanks). For the benchmark only; Linux.
//   file_reads pread64k|pread1m|mmap|mmap_populate|chunks|blanks FILE
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __x86_64__
#include <immintrin.h>
#endif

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

// The file's chunks on the threads: each thread takes the next chunk until none is left.
struct Chunks {
    int fd;
    long long size;
    bool blanks; // count the blanks too
    std::atomic<long long> next;
    std::atomic<unsigned long long> count;
};

constexpr long long kChunk = 1 << 20;
constexpr std::size_t kBlock = 1 << 16;

// The bytes that end a token (a blank, or any control character) among the n at p.
unsigned long long blanks_of(const char* p, std::size_t n)
{
    unsigned long long blanks = 0;
    for (std::size_t i = 0; i < n; ++i)
        blanks += static_cast<unsigned char>(p[i]) <= ' ' ? 1 : 0;
    return blanks;
}

#ifdef __x86_64__
[[gnu::target("avx2,popcnt")]] unsigned long long blanks_avx2(const char* p, std::size_t n)
{
    unsigned long long blanks = 0;
    std::size_t i = 0;
    const __m256i space = _mm256_set1_epi8(' ');
    for (; i + 32 <= n; i += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        // A byte at most ' ' as an unsigned byte: min(byte, ' ') == byte.
        const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, space), bytes);
        blanks +=
            static_cast<unsigned>(_mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_epi8(low))));
    }
    return blanks + blanks_of(p + i, n - i);
}
#endif

unsigned long long (*choose_blanks())(const char*, std::size_t)
{
#ifdef __x86_64__
    if (platform::has_all(platform::processor_features(), platform::kAvx2))
        return blanks_avx2;
#endif
    return blanks_of;
}

void* read_chunks(void* context)
{
    auto* c = static_cast<Chunks*>(context);
    char* buffer = static_cast<char*>(std::malloc(kBlock));
    const auto blanks = choose_blanks();
    unsigned long long count = 0;
    for (long long at = c->next.fetch_add(kChunk); buffer != nullptr && at < c->size;
         at = c->next.fetch_add(kChunk)) {
        const long long end = std::min(at + kChunk, c->size);
        for (long long from = at; from < end;) {
            const auto size = static_cast<std::size_t>(std::min<long long>(kBlock, end - from));
            const long n = platform::read_bytes_at(c->fd, buffer, size, from);
            if (n <= 0)
                break;
            count ^= fold(buffer, static_cast<std::size_t>(n));
            if (c->blanks)
                count += blanks(buffer, static_cast<std::size_t>(n));
            from += n;
        }
    }
    c->count ^= count;
    std::free(buffer);
    return nullptr;
}

unsigned long long by_chunks(int fd, bool blanks)
{
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return 0;
    Chunks c{fd, static_cast<long long>(status.st_size), blanks, {0}, {0}};
    platform::run_on_threads(platform::usable_cores(), read_chunks, &c);
    return c.count;
}

} // namespace

int main(int argc, char** argv)
{
    const int fd = argc == 3 ? open(argv[2], O_RDONLY) : -1;
    if (fd < 0) {
        std::fprintf(stderr,
                     "usage: file_reads pread64k|pread1m|mmap|mmap_populate|chunks|blanks FILE\n");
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
    else if (std::strcmp(argv[1], "chunks") == 0)
        count = by_chunks(fd, false);
    else if (std::strcmp(argv[1], "blanks") == 0)
        count = by_chunks(fd, true);
    else
        known = false;
    std::printf("%llx\n", count);
    close(fd);
    return known ? 0 : 2;
}
