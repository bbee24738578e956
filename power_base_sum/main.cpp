#include "power_base_sum.h"

#include "platform.h"

#include <cstring>

namespace {

constexpr const char* kProgram = "power_base_sum";
constexpr const char* kUsage =
    "Usage: power_base_sum [--help | --version]\n"
    "Reads from standard input a count n and n decimal integers. Each is narrowed to its\n"
    "low 32 bits; a perfect power b^p (2 <= p <= 29) is replaced by the base of its largest\n"
    "exponent. Prints the sum of the results on standard output, then the number of values\n"
    "that are no perfect power as \"N nonpowers\" on standard error.\n"
    "Every number must end at a blank or at the end of input.\n"
    "Exit status: 0 answered; 1 input refused or unreadable, or an output stream not\n"
    "written; 2 wrong arguments.\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        platform::use_binary_input();
        return platform::finish(kProgram, run_power_base_sum(0, stdout, stderr));
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return platform::finish(kProgram, 0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("power_base_sum " PROJECT_VERSION "\n", stdout);
        return platform::finish(kProgram, 0);
    }
    std::fputs("power_base_sum: takes no arguments and reads standard input "
               "(see power_base_sum --help)\n",
               stderr);
    return 2;
}
