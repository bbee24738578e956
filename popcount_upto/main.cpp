#include "command_line.h"
#include "popcount_upto.h"

namespace {

constexpr const char* kUsage =
    "Usage: popcount_upto [--] [N k]\n"
    "       popcount_upto --help | --version\n"
    "Prints how many integers 0..N have exactly k one-bits, modulo 998244353, for a number\n"
    "N in hexadecimal (at most 249561088 digits) and a decimal count k, given as two\n"
    "operands or else read from standard input. First writes N and its bits, four per digit,\n"
    "as DIGITS=BITS on standard error.\n"
    "A character of N that is no hexadecimal digit is not refused but converted by a fixed\n"
    "rule (x gives 0001, so 0x1F counts up to 0x011F; see the manual page). Both numbers\n"
    "must end at a blank or at the end of input, so a k of 0x3 is refused. -- ends the\n"
    "options, so that an N that begins with - can follow it.\n"
    "Exit status: 0 answered; 1 input refused or unreadable, or an output stream not\n"
    "written; 2 wrong arguments.\n";

int run_operands(const char* const* operands, std::FILE* out, std::FILE* err)
{
    return run_popcount_upto_operands(operands[0], operands[1], out, err);
}

constexpr Program kProgram{"popcount_upto", kUsage, "N and k", 2, run_popcount_upto, run_operands};

} // namespace

int main(int argc, char** argv)
{
    return program_main(kProgram, argc, argv);
}
