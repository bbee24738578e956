// Drives one whole run of a program in-process on given bytes, capturing both streams; used
// by the fuzz targets and the in-process tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

struct Captured {
    int status;
    std::string out, err;
};

// The input is a file in memory with a descriptor of its own, as standard input would have;
// in_offset receives where the run left it.
template <typename Run>
Captured run_captured(Run run, const std::uint8_t* data, std::size_t size,
                      long* in_offset = nullptr)
{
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
    Captured result;
    result.status = run(in, out, err);
    if (in_offset != nullptr)
        *in_offset = lseek(fd, 0, SEEK_CUR);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    result.out.assign(out_text, out_size);
    result.err.assign(err_text, err_size);
    std::free(out_text);
    std::free(err_text);
    return result;
}

// A refusal: nothing on standard output, one line "program: ..." on standard error, status 1.
inline bool is_refusal(const Captured& c, const std::string& program)
{
    const std::string prefix = program + ": ";
    return c.status == 1 && c.out.empty() && c.err.size() > prefix.size() + 1 &&
           c.err.compare(0, prefix.size(), prefix) == 0 && c.err.find('\n') == c.err.size() - 1;
}

// Stops the fuzzer with the input that broke the contract.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "contract broken: %s\n", #condition);                             \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
