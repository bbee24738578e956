#include "command_line.h"
#include "power_base_sum.h"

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

int run(int in, std::FILE* out, std::FILE* err)
{
    return run_power_base_sum(in, out, err);
}

constexpr Program kProgram{"power_base_sum", kUsage, nullptr, 0, run, nullptr};

} // namespace

int main(int argc, char** argv)
{
    return program_main(kProgram, argc, argv);
}
