#include "popcount_upto.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: popcount_upto [--help | --version]\n"
    "Reads from standard input a number N in hexadecimal (at most 12500 digits) and a\n"
    "decimal count k. Writes N and its bits, four per digit, as DIGITS=BITS on standard\n"
    "error, then prints on standard output how many integers 0..N have exactly k one-bits,\n"
    "modulo 998244353.\n"
    "Exit status: 0 answered; 1 input refused, or standard output not written;\n"
    "2 wrong arguments.\n";

// Standard output is checked once, at the very end, so that the order in which the lines
// reach the streams stays what the default buffering makes it.
int close_stdout(int status)
{
    const bool failed_before = std::ferror(stdout) != 0;
    if (std::fclose(stdout) != 0 || failed_before) {
        std::fprintf(stderr, "popcount_upto: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1)
        return close_stdout(run_popcount_upto(stdin, stdout, stderr));
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return close_stdout(0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("popcount_upto " PROJECT_VERSION "\n", stdout);
        return close_stdout(0);
    }
    std::fputs("popcount_upto: takes no arguments and reads standard input "
               "(see popcount_upto --help)\n",
               stderr);
    return 2;
}
