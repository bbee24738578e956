// The built program, run on input bytes; standard output, standard error and exit status
// compared byte for byte.
#include "popcount_cases.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kProgram = POPCOUNT_UPTO_PATH;

struct Case {
    std::string input, out, err;
    int status;
};

std::string nul(const char* before, const char* after)
{
    return std::string(before) + '\0' + after;
}

std::string refusal(const char* what)
{
    return std::string("popcount_upto: ") + what + "\n";
}

TEST(PopcountUptoProgram, Runs)
{
    const std::string ones(12'500, 'F');
    const std::string ones_bits(50'000, '1');
    // A token of 12,509 characters whose digit string stops at a NUL after 12,500 digits.
    const std::string longest_token = ones + '\0' + "GGGGGGGG";
    const Case cases[] = {
        // The digit string ends at the token's first NUL character.
        {nul("", " 0"), "1\n", "=\n", 0},
        {nul("", " 1"), "0\n", "=\n", 0},
        {nul("1F", "ZZ 3"), "10\n", "1F=00011111\n", 0},
        // Leading blanks, a plus sign, and text after the blank that ends k, never read.
        {" \t\r\n\v\f1F\n\n  3\n", "10\n", "1F=00011111\n", 0},
        {"1F +3", "10\n", "1F=00011111\n", 0},
        {"1F 3 garbage", "10\n", "1F=00011111\n", 0},
        // k beyond 64 bits is still a number, and no N has that many one-bits.
        {"1 99999999999999999999", "0\n", "1=0001\n", 0},
        {"1 -99999999999999999999", "0\n", "1=0001\n", 0},
        {"1 9223372036854775808", "0\n", "1=0001\n", 0},
        {"0 -9223372036854775808", "0\n", "0=0000\n", 0},
        // The longest supported input, its digit string ending at a NUL.
        {longest_token + " 0", "1\n", ones + "=" + ones_bits + "\n", 0},
        // Refusals: nothing on standard output, one line on standard error, status 1.
        {"", "", refusal("missing hexadecimal number"), 1},
        {" \n\t\n", "", refusal("missing hexadecimal number"), 1},
        {"1F", "", refusal("missing count k after the number"), 1},
        {"1F  \n\n", "", refusal("missing count k after the number"), 1},
        {"1F x", "", refusal("count k is not a decimal integer"), 1},
        {"1F -", "", refusal("count k is not a decimal integer"), 1},
        {"1F +", "", refusal("count k is not a decimal integer"), 1},
        {"1F - 3", "", refusal("count k is not a decimal integer"), 1},
        // k is a whole token: it ends at a blank or at the end of input.
        {"1F 0x3", "", refusal("count k is not a decimal integer"), 1},
        {"1F 3.9", "", refusal("count k is not a decimal integer"), 1},
        {"1F 3xyz", "", refusal("count k is not a decimal integer"), 1},
        {"1F 3-", "", refusal("count k is not a decimal integer"), 1},
        {"1F 3:", "", refusal("count k is not a decimal integer"), 1}, // the bytes next to
        {"1F 3/", "", refusal("count k is not a decimal integer"), 1}, // the digits
        {nul("1F 3", ""), "", refusal("count k is not a decimal integer"), 1},
        {"1 99999999999999999999x", "", refusal("count k is not a decimal integer"), 1},
        // Past the static tables: the same refusals, and the same reading of a NUL.
        {ones + "F", "", refusal("missing count k after the number"), 1},
        {ones + "F x", "", refusal("count k is not a decimal integer"), 1},
        {std::string(20'000, '0') + " 1", "0\n",
         std::string(20'000, '0') + "=" + std::string(80'000, '0') + "\n", 0},
        {nul("1F", std::string(12'507, 'G').c_str()) + " 3", "10\n", "1F=00011111\n", 0},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Every count of the table, with its N's bits on standard error.
    for (const CountCase& c : count_cases()) {
        if (!c.digits.empty())
            all.push_back({c.digits + " " + std::to_string(c.k) + "\n",
                           std::to_string(c.count) + "\n", c.digits + "=" + c.bits + "\n", 0});
    }
    for (const auto& c : all) {
        const RunResult r = run_program(kProgram, c.input);
        const std::string shown = c.input.substr(0, 40);
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        // Compared whole, shown in part: some lines are tens of kilobytes long.
        EXPECT_TRUE(r.err == c.err) << shown << ": " << r.err.substr(0, 80);
    }
}

// Digit strings longer than the static tables serve, up to a million digits: all ones, and a
// one followed by zeros, whose counts are C(n, k) and C(n - 1, k) (+ 1 for k = 1), here
// computed apart, in integer arithmetic, by another program. The diagnostic line holds every
// bit, and the count follows it.
TEST(PopcountUptoProgram, AnswersForNumbersPastTheStaticTables)
{
    struct Case {
        int digits;
        bool all_ones; // otherwise 8 followed by zeros
        long long k;
        const char* count;
    };
    const Case cases[] = {
        {12'501, true, 0, "1"},
        {12'501, true, 1, "50004"},
        {12'501, true, 25'002, "169762046"},
        {12'501, true, 50'004, "1"},
        {12'501, true, 50'005, "0"},
        {12'501, false, 25'002, "84881023"},
        {12'501, false, 50'004, "0"},
        {50'000, true, 1, "200000"},
        {50'000, true, 100'000, "935629711"},
        {50'000, true, 200'000, "1"},
        {50'000, false, 100'000, "966937032"},
        {1'000'000, true, 0, "1"},
        {1'000'000, true, 1, "4000000"},
        {1'000'000, true, 2'000'000, "747823078"},
        {1'000'000, true, 4'000'000, "1"},
        {1'000'000, true, 4'000'001, "0"},
        {1'000'000, false, 2'000'000, "373911539"},
    };
    for (const auto& c : cases) {
        const auto n = static_cast<std::size_t>(c.digits);
        const std::string digits = c.all_ones ? std::string(n, 'F') : "8" + std::string(n - 1, '0');
        const std::string bit_text =
            c.all_ones ? std::string(4 * n, '1') : "1" + std::string(4 * n - 1, '0');
        std::string line = digits;
        line.append("=").append(bit_text).append("\n");
        const RunResult r = run_program(kProgram, digits + " " + std::to_string(c.k) + "\n");
        const std::string shown = std::to_string(c.digits) + (c.all_ones ? " ones" : " top") +
                                  ", k = " + std::to_string(c.k);
        EXPECT_EQ(r.status, 0) << shown;
        EXPECT_EQ(r.out, std::string(c.count) + "\n") << shown;
        EXPECT_TRUE(r.err == line) << shown << ": " << r.err.substr(0, 80);
    }
}

// Past the longest supported digit string, one line names the limit, and reading stops there.
TEST(PopcountUptoProgram, RefusesADigitStringPastTheLimit)
{
    const std::string chunk(1 << 20, 'F');
    const RunResult r = run_program_streamed(kProgram, "", chunk, 300); // 300 MiB
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "popcount_upto: number longer than 249561088 hexadecimal digits\n");
    // Read: the limit's digits and the few bytes that show the token too long, and at most a
    // pipe's capacity more (1 MiB here at the very most), not the 300 MiB offered.
    EXPECT_LT(r.fed, 249'561'098LL + (1 << 20));
    // Held: those digits, 238 MiB, and little more. (A sanitizer's copies, or an emulator,
    // come on top.)
    if (!kUnderAddressSanitizer && target() == Target::host) {
        EXPECT_LT(r.max_rss_kib, 260 * 1024);
    }
}

// From a file and with a k after it: one digit past the limit, refused all the same; and a
// token whose digits end at a NUL within the limit, but which runs on past what a token may
// hold, refused for that.
TEST(PopcountUptoProgram, RefusesFromAFileANumberOrATokenPastTheLimit)
{
    const std::string too_many = "popcount_upto: number longer than 249561088 hexadecimal digits\n";
    const struct {
        std::size_t length;
        bool nul;
        std::string refusal;
    } cases[] = {
        {249'561'089, false, too_many},
        {249'561'098, true, "popcount_upto: input token longer than 249561097 characters\n"},
    };
    for (const auto& c : cases) {
        std::string input(c.length, 'F');
        if (c.nul)
            input[2] = '\0';
        input += " 3\n";
        const RunResult r = run_program(kProgram, input);
        EXPECT_EQ(r.signal, 0) << c.length;
        EXPECT_EQ(r.status, 1) << c.length;
        EXPECT_EQ(r.out, "") << c.length;
        // Compared whole, shown in part: a program that took the number writes a gigabyte.
        EXPECT_TRUE(r.err == c.refusal) << c.length << ": " << r.err.substr(0, 80);
    }
    // Too many digits are seen where they stand, and no copy of them is held. The file is made
    // by the shell: a child forked while this process held one would count it as its own.
    if (kUnderAddressSanitizer || target() != Target::host)
        return;
    const RunResult r = run_program(
        "/bin/sh", "",
        {"-c",
         "f=$(mktemp) && trap 'rm -f \"$f\"' EXIT && head -c 249561089 /dev/zero | tr '\\0' F "
         ">\"$f\" && echo ' 3' >>\"$f\" && \"$0\" <\"$f\"",
         kProgram});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, too_many);
    EXPECT_LT(r.max_rss_kib, 32 * 1024);
}

// A long N after a line of its own, from a file, is counted where it stands: no copy of its
// 30,000,000 digits is held. The file is made by the shell: a child forked while this process
// held one would count it as its own.
TEST(PopcountUptoProgram, ALongNumberAfterALineIsCountedWhereItStands)
{
    if (kUnderAddressSanitizer || target() != Target::host)
        GTEST_SKIP() << "the peak memory of the host's program alone";
    const auto run = [](const char* how) {
        return run_program("/bin/sh", "",
                           {"-c",
                            std::string("f=$(mktemp) && trap 'rm -f \"$f\"' EXIT && { echo; "
                                        "head -c 30000000 /dev/zero | tr '\\0' F; echo ' 3'; } "
                                        ">\"$f\" && ") +
                                how,
                            kProgram});
    };
    const RunResult in_place = run("\"$0\" -q <\"$f\"");
    const RunResult piped = run("cat \"$f\" | \"$0\" -q"); // held in memory
    EXPECT_EQ(in_place.status, 0) << in_place.err;
    EXPECT_EQ(in_place.out, piped.out);
    EXPECT_LT(in_place.max_rss_kib, 16 * 1024);
}

// Memory that runs out is a refusal like any other: here the address space is cut to 40 MiB,
// and the digits of a number of 30,000,000 digits, which the count keeps, need more.
TEST(PopcountUptoProgram, RefusesWhenMemoryRunsOut)
{
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit";
    if (target() != Target::host)
        GTEST_SKIP() << "an emulator needs more address space than the limit";
    std::string input(30'000'000, 'F'); // NOLINT(bugprone-string-constructor): meant long
    input += " 3";
    // Through a pipe: a file would be counted where it stands, with no copy of N to hold.
    const RunResult r =
        run_program("/bin/sh", input, {"-c", std::string("ulimit -v 40960 && cat | ") + kProgram});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "popcount_upto: out of memory\n");
}

// Under any limit on the address space that lets the program start, it answers or refuses
// "out of memory"; it is never killed. Just below the least limit that answers, N lies on the
// heap and little room is left: a stack that grew into that room after N was read would be a
// SIGSEGV. The limits are walked up 128 KiB at a time until the answer comes, then again
// over the 768 KiB below it, 8 KiB at a time; through a pipe, from a file (counted where it
// stands), as operands, with the line and without. Below the first refusal the loader may
// fail to map the program, as it may for any program.
TEST(PopcountUptoProgram, AnyAddressSpaceLimitGivesTheAnswerOrARefusal)
{
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit";
    if (target() != Target::host)
        GTEST_SKIP() << "an emulator needs more address space than the limit";
    const std::string number(120'000, 'F'); // NOLINT(bugprone-string-constructor): meant long
    const std::string input = number + " 240000\n";
    const RunResult loud = run_program(kProgram, input);
    const RunResult quiet = run_program(kProgram, input, {"-q"});
    ASSERT_EQ(loud.status, 0);
    ASSERT_EQ(quiet.status, 0);
    const struct {
        const char* form;
        const char* command; // $0 the program, $1 the limit in KiB, $2 N
        const RunResult& answer;
    } forms[] = {
        {"pipe", "cat | (ulimit -v $1 && exec \"$0\")", loud},
        {"pipe, quiet", "cat | (ulimit -v $1 && exec \"$0\" -q)", quiet},
        {"file", "ulimit -v $1 && exec \"$0\"", loud},
        {"file, quiet", "ulimit -v $1 && exec \"$0\" -q", quiet},
        {"operands", "ulimit -v $1 && exec \"$0\" \"$2\" 240000", loud},
    };
    enum class Ran { not_started, refused, answered, other };
    for (const auto& f : forms) {
        const auto run_at = [&](long kib) {
            const RunResult r = run_program(
                "/bin/sh", input, {"-c", f.command, kProgram, std::to_string(kib), number});
            if (r.signal == 0 && r.status == 0 && r.out == f.answer.out && r.err == f.answer.err)
                return Ran::answered;
            if (r.signal == 0 && r.status == 1 && r.out.empty() &&
                r.err == refusal("out of memory"))
                return Ran::refused;
            // A run of the program says why it fails; the loader's failure is no status 1.
            const bool own =
                r.err.rfind("popcount_upto", 0) == 0 || (r.status == 1 && r.signal == 0);
            return own ? Ran::other : Ran::not_started;
        };
        // Fails the test on anything but the answer or a refusal once the program has run.
        bool started = false;
        const auto check = [&](long kib, Ran ran) {
            started = started || ran != Ran::not_started;
            if (started && ran != Ran::refused && ran != Ran::answered)
                ADD_FAILURE() << f.form << " at " << kib << " KiB: neither answer nor refusal";
        };
        long first = 1024;
        for (Ran ran = Ran::not_started; ran != Ran::answered && first < (256 << 10);) {
            first += 128;
            ran = run_at(first);
            check(first, ran);
        }
        ASSERT_LT(first, 256 << 10) << f.form << ": no answer under 256 MiB";
        started = false;
        for (long kib = first - 768; kib < first; kib += 8)
            check(kib, run_at(kib));
        if (HasFailure())
            return; // the first form that fails is enough to see
    }
}

// N and k as operands: what the same two tokens on standard input give, on both streams and
// in the status, refusals included; standard input is not read. An operand may hold blanks
// around its token, but no second token.
TEST(PopcountUptoProgram, OperandsGiveWhatStandardInputGives)
{
    // Past the static tables, within the 32,767 characters of a Windows command line.
    const std::string long_number = "8" + std::string(20'000, '0');
    const std::pair<std::string, std::string> same[] = {
        {"1F", "3"},       {"abcd", "7"},      {"0", "0"},
        {"FF", "-1"},      {"1F", "+3"},       {"0x1F", "3"},
        {"1F", "x"},       {"1F", "0x3"},      {"1F", "3.9"},
        {"1F", "-"},       {"1F", ""},         {" 1F", "3 "},
        {"\t1F\n", "\n3"}, {long_number, "1"}, {"1F", "99999999999999999999"},
        {"-", "3"}, // "-" alone is an operand, not an option
    };
    for (const auto& [number, count] : same) {
        std::string line = number;
        line.append(" ").append(count).append("\n");
        const RunResult piped = run_program(kProgram, line);
        const RunResult given = run_program(kProgram, "FF 8\n", {number, count});
        const std::string shown = number.substr(0, 10) + " " + count;
        EXPECT_EQ(given.status, piped.status) << shown;
        EXPECT_EQ(given.out, piped.out) << shown;
        EXPECT_TRUE(given.err == piped.err) << shown << ": " << given.err.substr(0, 80);
    }
    // -- ends the options, so that N may begin with '-': '-' is converted as any character.
    const RunResult dashed = run_program(kProgram, "", {"--", "-1", "3"});
    const RunResult piped = run_program(kProgram, "-1 3");
    EXPECT_EQ(dashed.status, 0);
    EXPECT_EQ(dashed.out, piped.out);
    EXPECT_EQ(dashed.err, "-1=11010001\n");

    const RunResult no_number = run_program(kProgram, "", {"", "3"});
    EXPECT_EQ(no_number.status, 1);
    EXPECT_EQ(no_number.err, refusal("missing hexadecimal number"));
    const RunResult two_numbers = run_program(kProgram, "", {"1F 3", "5"});
    EXPECT_EQ(two_numbers.status, 2);
    EXPECT_EQ(two_numbers.out, "");
    EXPECT_EQ(two_numbers.err, refusal("operand N '1F 3' holds more than one token"));
    const RunResult two_counts = run_program(kProgram, "", {"1F", "3 5"});
    EXPECT_EQ(two_counts.status, 1);
    EXPECT_EQ(two_counts.err, refusal("count k is not a decimal integer"));
}

// On Windows a Ctrl-Z byte ends the input, as in a text stream; elsewhere it is a byte like
// any other, and no blank.
TEST(PopcountUptoProgram, ACtrlZEndsTheInputOnWindowsOnly)
{
    const bool windows = target() == Target::windows;
    const RunResult after_k = run_program(kProgram, "1F 3\x1A 5");
    EXPECT_EQ(after_k.status, windows ? 0 : 1);
    EXPECT_EQ(after_k.out, windows ? "10\n" : "");
    EXPECT_EQ(after_k.err, windows ? "1F=00011111\n" : refusal("count k is not a decimal integer"));

    const RunResult before_k = run_program(kProgram, "1F \x1A 3");
    EXPECT_EQ(before_k.status, 1);
    EXPECT_EQ(before_k.err, windows ? refusal("missing count k after the number")
                                    : refusal("count k is not a decimal integer"));
}

} // namespace
