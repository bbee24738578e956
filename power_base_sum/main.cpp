#include "power_base_sum.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: power_base_sum [--help | --version]\n"
    "Reads from standard input a count n and n decimal integers. Each is narrowed to its\n"
    "low 32 bits; a perfect power b^p (2 <= p <= 29) is replaced by the base of its largest\n"
    "exponent. Prints the sum of the results on standard output, then the number of values\n"
    "that are no perfect power as \"N nonpowers\" on standard error.\n"
    "Exit status: 0 answered; 1 input refused, or standard output not written;\n"
    "2 wrong arguments.\n";

// Standard output is checked once, at the very end, so that the order in which the lines
// reach the streams stays what the default buffering makes it.
int close_stdout(int status)
{
    const bool failed_before = std::ferror(stdout) != 0;
    if (std::fclose(stdout) != 0 || failed_before) {
        std::fprintf(stderr, "power_base_sum: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1)
        return close_stdout(run_power_base_sum(stdin, stdout, stderr));
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return close_stdout(0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("power_base_sum " PROJECT_VERSION "\n", stdout);
        return close_stdout(0);
    }
    std::fputs("power_base_sum: takes no arguments and reads standard input "
               "(see power_base_sum --help)\n",
               stderr);
    return 2;
}
