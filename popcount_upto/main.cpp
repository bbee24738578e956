/*
 * Describes the program's command line as constant data and hands it to program_main together with
 * dispatch, the function that starts a run. With no operands dispatch reads both numbers from
 * standard input; otherwise it passes on the two operands. The usage text repeats two limits of
 * the code, and a compile-time check ties them to the constants.
 */
#include "combinatorics.h"
#include "command_line.h"
#include "popcount_upto.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "Usage: popcount_upto [OPTION]... [N k]\n"
    "Prints how many integers 0..N have exactly k one-bits, modulo 998244353, for a number\n"
    "N in hexadecimal (at most 249561088 digits) and a decimal count k, given as two\n"
    "operands or else read from standard input. First writes N and its bits, four per digit,\n"
    "as DIGITS=BITS on standard error.\n"
    "  -q, --quiet    write no DIGITS=BITS line\n"
    "      --help     print this text\n"
    "      --version  print the version\n"
    "A long N goes through standard input (popcount_upto < file): on Linux an operand holds\n"
    "at most 131071 characters, and on Windows a whole command line 32767.\n"
    "A character of N that is no hexadecimal digit is not refused but converted by a fixed\n"
    "rule (x gives 0001, so 0x1F counts up to 0x011F; see the manual page). Both numbers\n"
    "must end at a blank or at the end of input, so a k of 0x3 is refused. A negative k is\n"
    "an operand; -- ends the options, so that an N that begins with - can follow it.\n"
    "Exit status: 0 answered; 1 input refused or unreadable, or an output stream not\n"
    "written; 2 wrong arguments.\n";

// Whether text holds value's decimal digits: the usage text states the modulus and the limit
// as the code has them.
constexpr bool holds_number(std::string_view text, std::int64_t value)
{
    // Room enough for the 19 digits of the largest 64-bit value. Domain: value >= 0.
    char digits[20] = {};
    int at = 20;
    // Fills from the end, the last digit first: 998244353 leaves at = 11. The test at == 20 forces
    // one pass, so that 0 gives "0".
    for (; value > 0 || at == 20; value /= 10)
        digits[--at] = static_cast<char>('0' + value % 10);
    return text.find(std::string_view(digits + at, static_cast<std::size_t>(20 - at))) !=
           std::string_view::npos;
}
// A changed modulus or digit limit stops the build until the usage text states it too.
static_assert(holds_number(kUsage, kModulus) && holds_number(kUsage, kMaxHexDigits));

constexpr unsigned kQuiet = 1;
constexpr Option kOptions[] = {{'q', "quiet", kQuiet}};
constexpr const char* kOperands[] = {"N", "k"};

int dispatch(const Arguments& arguments, std::FILE* out, std::FILE* err)
{
    const bool quiet = (arguments.flags & kQuiet) != 0;
    // The 0 passed here is the descriptor of standard input.
    if (arguments.count == 0)
        return run_popcount_upto(0, out, err, quiet);
    // Any count but 0 is taken to mean that both operands are present.
    return run_popcount_upto_operands(arguments.operands[0], arguments.operands[1], out, err,
                                      quiet);
}

// The 1 and the 2 equal the lengths of kOptions and kOperands.
constexpr Program kProgram{kPopcountUptoName, kUsage, kOptions, 1, kOperands, 2, dispatch};

} // namespace

int main(int argc, char** argv)
{
    return program_main(kProgram, argc, argv);
}
