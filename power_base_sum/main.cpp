#include "power_base_sum.h"

#include <cerrno>
#include <cstring>
#include <stdio_ext.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "Usage: power_base_sum [--help | --version]\n"
    "Reads from standard input a count n and n decimal integers. Each is narrowed to its\n"
    "low 32 bits; a perfect power b^p (2 <= p <= 29) is replaced by the base of its largest\n"
    "exponent. Prints the sum of the results on standard output, then the number of values\n"
    "that are no perfect power as \"N nonpowers\" on standard error.\n"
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
        std::fprintf(stderr, "power_base_sum: write error: %s\n", std::strerror(errno));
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
        return finish(run_power_base_sum(STDIN_FILENO, stdout, stderr));
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return finish(0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("power_base_sum " PROJECT_VERSION "\n", stdout);
        return finish(0);
    }
    std::fputs("power_base_sum: takes no arguments and reads standard input "
               "(see power_base_sum --help)\n",
               stderr);
    return 2;
}
