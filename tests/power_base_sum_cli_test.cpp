// The built program, run on input bytes; standard output, standard error and exit status
// compared byte for byte.
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kProgram = POWER_BASE_SUM_PATH;

struct Case {
    std::string input, out, err;
    int status;
};

std::string refusal(const char* what)
{
    return std::string("power_base_sum: ") + what + "\n";
}

TEST(PowerBaseSumProgram, Runs)
{
    const Case cases[] = {
        {"3 64 10 1\n", "13\n", "1 nonpowers\n", 0},
        {"0", "0\n", "0 nonpowers\n", 0},
        {"0 garbage", "0\n", "0 nonpowers\n", 0}, // nothing after the count is read
        {"-3 1 2 3", "0\n", "0 nonpowers\n", 0},
        {"-2147483648", "0\n", "0 nonpowers\n", 0},
        {"2 -8 9", "-5\n", "1 nonpowers\n", 0},
        {"1 4294967300", "2\n", "0 nonpowers\n", 0},
        {"1 2147483648", "-2147483648\n", "1 nonpowers\n", 0},
        {"1 4294967295", "-1\n", "1 nonpowers\n", 0},
        {"1 -4294967269", "3\n", "0 nonpowers\n", 0},
        {"1 1073741824", "4\n", "0 nonpowers\n", 0},
        {"5 0 1 2 3 4", "8\n", "2 nonpowers\n", 0},
        {"2 10 10", "20\n", "2 nonpowers\n", 0},
        {"1 9223372036854775807", "-1\n", "1 nonpowers\n", 0},
        {"1 -9223372036854775808", "0\n", "0 nonpowers\n", 0},
        {"+2 +4 -0", "2\n", "0 nonpowers\n", 0},
        {"1 " + std::string(10'000, '0') + "9223372036854775807", "-1\n", "1 nonpowers\n", 0},
        {"0002 -0000000000000000000000000008 09", "-5\n", "1 nonpowers\n", 0},
        {"\t3\r\n64\n\v10\f 1", "13\n", "1 nonpowers\n", 0},
        {"2 5 7 and then anything", "12\n", "2 nonpowers\n", 0},
        {"3 2147483647 2147483647 2147483647", "6442450941\n", "3 nonpowers\n", 0},
        {"2 -2147483648 -2147483648", "-4294967296\n", "2 nonpowers\n", 0},
        // Refusals: nothing on standard output, one line on standard error, status 1.
        {"", "", refusal("missing count of values"), 1},
        {" \n\t ", "", refusal("missing count of values"), 1},
        {"x", "", refusal("count of values is not a decimal integer"), 1},
        {"- 1", "", refusal("count of values is not a decimal integer"), 1},
        {"2147483648 1", "", refusal("count of values is outside the signed 32-bit range"), 1},
        {"-2147483649", "", refusal("count of values is outside the signed 32-bit range"), 1},
        {"3 1 2", "", refusal("input ends after 2 of 3 values"), 1},
        {"3", "", refusal("input ends after 0 of 3 values"), 1},
        {"2147483647 4 9", "", refusal("input ends after 2 of 2147483647 values"), 1},
        {"3 1 x 2", "", refusal("value 2 of 3 is not a decimal integer"), 1},
        // A number is a whole token: it ends at a blank or at the end of input.
        {"2 64abc 10", "", refusal("value 1 of 2 is not a decimal integer"), 1},
        {"2 5 7x", "", refusal("value 2 of 2 is not a decimal integer"), 1},
        {"2 5-3", "", refusal("value 1 of 2 is not a decimal integer"), 1},
        {"2 1-2", "", refusal("value 1 of 2 is not a decimal integer"), 1},
        {"1 5:", "", refusal("value 1 of 1 is not a decimal integer"), 1}, // the bytes next to
        {"1 5/", "", refusal("value 1 of 1 is not a decimal integer"), 1}, // the digits
        {"2 5: 3", "", refusal("value 1 of 2 is not a decimal integer"), 1},
        {"1/ 5", "", refusal("count of values is not a decimal integer"), 1},
        {"2 1+2 3", "", refusal("value 1 of 2 is not a decimal integer"), 1},
        {"1 0x40", "", refusal("value 1 of 1 is not a decimal integer"), 1},
        {"1 2.5", "", refusal("value 1 of 1 is not a decimal integer"), 1},
        {"2.5 1 2", "", refusal("count of values is not a decimal integer"), 1},
        {"2x 1 2", "", refusal("count of values is not a decimal integer"), 1},
        {std::string("1 5\0", 4), "", refusal("value 1 of 1 is not a decimal integer"), 1},
        {std::string("1 \0 5", 5), "", refusal("value 1 of 1 is not a decimal integer"), 1},
        // Digits beyond the range are refused as such, whatever follows them.
        {"1 99999999999999999999x", "", refusal("value 1 of 1 is outside the signed 64-bit range"),
         1},
        {"2 + 10", "", refusal("value 1 of 2 is not a decimal integer"), 1},
        {"3 1 2 9223372036854775808", "",
         refusal("value 3 of 3 is outside the signed 64-bit range"), 1},
        {"1 -9223372036854775809", "", refusal("value 1 of 1 is outside the signed 64-bit range"),
         1},
        {"1 99999999999999999999999", "",
         refusal("value 1 of 1 is outside the signed 64-bit range"), 1},
    };
    for (const auto& c : cases) {
        const RunResult r = run_program(kProgram, c.input);
        EXPECT_EQ(r.status, c.status) << c.input;
        EXPECT_EQ(r.out, c.out) << c.input;
        EXPECT_EQ(r.err, c.err) << c.input;
    }
}

// On Windows a Ctrl-Z byte ends the input, as in a text stream; elsewhere it is a byte like
// any other, and no blank.
TEST(PowerBaseSumProgram, ACtrlZEndsTheInputOnWindowsOnly)
{
    const bool windows = target() == Target::windows;
    const RunResult after_last = run_program(kProgram, "3 64 10 1\x1A 5");
    EXPECT_EQ(after_last.status, windows ? 0 : 1);
    EXPECT_EQ(after_last.out, windows ? "13\n" : "");
    EXPECT_EQ(after_last.err,
              windows ? "1 nonpowers\n" : refusal("value 3 of 3 is not a decimal integer"));

    const RunResult too_early = run_program(kProgram, "2 64 \x1A 10");
    EXPECT_EQ(too_early.status, 1);
    EXPECT_EQ(too_early.err, windows ? refusal("input ends after 1 of 2 values")
                                     : refusal("value 2 of 2 is not a decimal integer"));
}

// The values are classified as they are read, never stored: ten values or two million take
// the same memory.
TEST(PowerBaseSumProgram, MemoryDoesNotGrowWithTheCount)
{
    std::string thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += "1\n";
    const RunResult few = run_program_streamed(kProgram, "10\n", "1\n", 10);
    const RunResult many = run_program_streamed(kProgram, "2000000\n", thousand, 2000);
    EXPECT_EQ(few.out, "10\n");
    EXPECT_EQ(many.out, "2000000\n");
    EXPECT_EQ(many.err, "0 nonpowers\n");
    if (!kUnderThreadSanitizer) // its shadow of what the run touched grows with the count
        EXPECT_LT(many.max_rss_kib, few.max_rss_kib + 1024) << few.max_rss_kib;
}

} // namespace

namespace {

// Under any limit on the stack or the address space that lets the program start, a file read
// on threads (more than 2 MiB), or a pipe, gives the answer or "out of memory"; it is never
// killed. Below the least address space the loader fails to map the C library, as for any
// program: such runs are not the program's own, and the walk starts where they end.
TEST(PowerBaseSumProgram, AnyLimitGivesTheAnswerOrARefusal)
{
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit";
    if (target() != Target::host)
        GTEST_SKIP() << "an emulator needs more address space than the limit";
    std::string input = "300000\n";
    for (int i = 0; i < 300'000; ++i)
        input += std::to_string(1'000'000'000 + i) + "\n";
    const RunResult answer = run_program(kProgram, input);
    ASSERT_EQ(answer.status, 0);
    const struct {
        const char* form;
        const char* command; // $0 the program, $1 the limit's option, $2 the limit in KiB
    } forms[] = {
        {"file", "ulimit $1 $2 && exec \"$0\""},
        {"pipe", "cat | (ulimit $1 $2 && exec \"$0\")"},
    };
    for (const auto& f : forms) {
        const auto check = [&](const char* option, long kib, bool* started) {
            const RunResult r = run_program(
                "/bin/sh", input, {"-c", f.command, kProgram, option, std::to_string(kib)});
            const bool answered = r.status == 0 && r.out == answer.out && r.err == answer.err;
            const bool refused =
                r.status == 1 && r.out.empty() && r.err == refusal("out of memory");
            // A run of the program says why it fails; the loader's failure is no status 1.
            *started = *started || answered || refused || r.err.rfind("power_base_sum", 0) == 0 ||
                       (r.status == 1 && r.signal == 0);
            if (*started && !answered && !refused)
                ADD_FAILURE() << f.form << ", ulimit " << option << " " << kib
                              << ": neither answer nor refusal (status " << r.status << ", signal "
                              << r.signal << ")";
        };
        bool started = true; // the stack: the program always starts
        for (const long kib : {32, 64, 96, 128, 192, 256})
            check("-s", kib, &started);
        // The address space: walked up 256 KiB at a time to the first run that is the
        // program's own, then the 2 MiB above it 32 KiB at a time.
        started = false;
        long first = 1024;
        while (!started && first < (256 << 10)) {
            first += 256;
            check("-v", first, &started);
        }
        ASSERT_TRUE(started) << f.form << ": never ran under 256 MiB";
        for (long kib = first; kib <= first + 2048; kib += 32)
            check("-v", kib, &started);
    }
}

} // namespace
