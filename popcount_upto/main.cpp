#include "popcount_upto.h"

#include "platform.h"

#include <cstring>

namespace {

constexpr const char* kProgram = "popcount_upto";
constexpr const char* kUsage =
    "Usage: popcount_upto [--help | --version]\n"
    "Reads from standard input a number N in hexadecimal (at most 249561088 digits) and a\n"
    "decimal count k. Writes N and its bits, four per digit, as DIGITS=BITS on standard\n"
    "error, then prints on standard output how many integers 0..N have exactly k one-bits,\n"
    "modulo 998244353.\n"
    "A character of N that is no hexadecimal digit is not refused but converted by a fixed\n"
    "rule (x gives 0001, so 0x1F counts up to 0x011F; see the manual page). Both numbers\n"
    "must end at a blank or at the end of input, so a k of 0x3 is refused.\n"
    "Exit status: 0 answered; 1 input refused or unreadable, or an output stream not\n"
    "written; 2 wrong arguments.\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        platform::use_binary_input();
        return platform::finish(kProgram, run_popcount_upto(stdin, stdout, stderr));
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return platform::finish(kProgram, 0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("popcount_upto " PROJECT_VERSION "\n", stdout);
        return platform::finish(kProgram, 0);
    }
    std::fputs("popcount_upto: takes no arguments and reads standard input "
               "(see popcount_upto --help)\n",
               stderr);
    return 2;
}
