#include "popcount_upto.h"

#include <cerrno>
#include <cstring>
#include <stdio_ext.h>

namespace {

constexpr const char* kUsage =
    "Usage: popcount_upto [--help | --version]\n"
    "Reads from standard input a number N in hexadecimal (at most 12500 digits) and a\n"
    "decimal count k. Writes N and its bits, four per digit, as DIGITS=BITS on standard\n"
    "error, then prints on standard output how many integers 0..N have exactly k one-bits,\n"
    "modulo 998244353.\n"
    "Every number must end at a blank or at the end of input.\n"
    "Exit status: 0 answered; 1 input refused or unreadable, or an output stream not\n"
    "written; 2 wrong arguments.\n";

// Closes a stream and says whether everything meant for it was written. A stream that was
// closed before the program started is no failure when nothing was meant for it.
bool close_stream(std::FILE* stream)
{
    const bool pending = __fpending(stream) != 0;
    const bool failed_before = std::ferror(stream) != 0;
    const bool close_failed = std::fclose(stream) != 0;
    return !failed_before && !(close_failed && (pending || errno != EBADF));
}

// Both streams are checked once, at the very end, so that the order in which the lines reach
// them stays what the default buffering makes it. Standard error carries half of the answer;
// when it cannot be written, nothing more can be said, but the status tells.
int finish(int status)
{
    if (!close_stream(stdout)) {
        std::fprintf(stderr, "popcount_upto: write error: %s\n", std::strerror(errno));
        status = 1;
    }
    if (!close_stream(stderr))
        status = 1;
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1)
        return finish(run_popcount_upto(stdin, stdout, stderr));
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return finish(0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("popcount_upto " PROJECT_VERSION "\n", stdout);
        return finish(0);
    }
    std::fputs("popcount_upto: takes no arguments and reads standard input "
               "(see popcount_upto --help)\n",
               stderr);
    return 2;
}
