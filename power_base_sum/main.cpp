#include "command_line.h"
#include "power_base_sum.h"

namespace {

constexpr const char* kUsage =
    "Usage: power_base_sum [OPTION]... [FILE]...\n"
    "Reads a count n and n decimal integers from the FILEs, joined in order, or from\n"
    "standard input where there is none or the FILE is -. Each value is narrowed to its low\n"
    "32 bits; a perfect power b^p (2 <= p <= 29) is replaced by the base of its largest\n"
    "exponent. Prints the sum of the results on standard output, then the number of values\n"
    "that are no perfect power as \"N nonpowers\" on standard error.\n"
    "  -a, --all      no count: read every value up to the end of input\n"
    "      --help     print this text\n"
    "      --version  print the version\n"
    "Every number must end at a blank or at the end of input.\n"
    "Exit status: 0 answered; 1 input refused or unreadable, or an output stream not\n"
    "written; 2 wrong arguments.\n";

// A bit of Arguments::flags, tested with & in dispatch, so another option needs a bit of its own,
// such as 2.
constexpr unsigned kAll = 1;
constexpr Option kOptions[] = {{'a', "all", kAll}};

int dispatch(const Arguments& arguments, std::FILE* out, std::FILE* err)
{
    // Standard error holds its lines until the end, where standard output is written out
    // first: the sum then comes before "N nonpowers" wherever the two streams go, one file or
    // pipe included, as the lines are written.
    std::setvbuf(err, nullptr, _IOFBF, 1024);
    const Request request{(arguments.flags & kAll) != 0, arguments.operands, arguments.count};
    return run_power_base_sum(0, out, err, RunSettings{}, request);
}

constexpr Program kProgram{kPowerBaseSumName, kUsage, kOptions, 1, nullptr, 0, dispatch};

} // namespace

int main(int argc, char** argv)
{
    return program_main(kProgram, argc, argv);
}
