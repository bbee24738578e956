// What both programs do with arguments and with a standard output that cannot be written.
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Program {
    std::string name, path, usage, example, example_out, example_err;
    // An input whose last number is cut in two, and the answer that the whole of it gives.
    std::vector<std::string> cut;
    std::string cut_out, cut_err;
    // More places where the input may break off with a read error: in each token, and
    // between and after them.
    std::vector<std::string> broken;
};

const std::vector<Program>& programs()
{
    static const std::vector<Program> all = {
        {"popcount_upto",
         POPCOUNT_UPTO_PATH,
         "Usage: popcount_upto [--] [N k]\n",
         "1F 3",
         "10\n",
         "1F=00011111\n",
         {"FFFF 1", "2\n"},
         "1820\n",
         "FFFF=1111111111111111\n",
         {"FF", "FF ", "FF -"}},
        {"power_base_sum",
         POWER_BASE_SUM_PATH,
         "Usage: power_base_sum [--help | --version]\n",
         "3 64 10 1",
         "13\n",
         "1 nonpowers\n",
         {"1 123", "4\n"},
         "1234\n",
         "1 nonpowers\n",
         {"2 ", "2 -"}},
    };
    return all;
}

// --help, and on Windows /? as well, as console programs take it there; elsewhere /? is an
// argument like any other.
TEST(CommandLine, HelpAndVersion)
{
    for (const auto& p : programs()) {
        const RunResult help = run_program(p.path, p.example, {"--help"});
        EXPECT_EQ(help.status, 0) << p.name;
        EXPECT_EQ(help.err, "") << p.name;
        EXPECT_EQ(help.out.rfind(p.usage, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos) << help.out;

        const RunResult slash = run_program(p.path, p.example, {"/?"});
        if (target() == Target::windows) {
            EXPECT_EQ(slash.status, 0) << p.name;
            EXPECT_EQ(slash.out, help.out) << p.name;
        } else {
            EXPECT_EQ(slash.status, 2) << p.name;
            EXPECT_EQ(slash.out, "") << p.name;
        }

        const RunResult version = run_program(p.path, p.example, {"--version"});
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.out, p.name + " " + PROJECT_VERSION + "\n");
        EXPECT_EQ(version.err, "") << p.name;
    }
}

// Any other argument: a one-line refusal, status 2, and the input is left alone. Only
// popcount_upto takes operands, and then two of them.
TEST(CommandLine, OtherArgumentsAreRefused)
{
    const std::vector<std::vector<std::string>> for_both = {
        {"-h"},
        {""},
        {"--help", "--version"},
        {"--version", "x"},
        {"--helpx"},
        {"-1", "3"},
        {"1F", "3", "5"},
        {"--", "1F"},
        {"--", "1F", "3", "x"},
        {"-x", "1F", "3"},
    };
    const std::vector<std::vector<std::string>> for_power_base_sum = {
        {"1F", "3"},
        {"--"},
        {"--", "3"},
    };
    for (const auto& p : programs()) {
        std::vector<std::vector<std::string>> lists = for_both;
        std::string why = "takes N and k as operands, or none and reads standard input";
        if (p.name == "power_base_sum") {
            lists.insert(lists.end(), for_power_base_sum.begin(), for_power_base_sum.end());
            why = "takes no arguments and reads standard input";
        }
        for (const auto& args : lists) {
            const RunResult r = run_program(p.path, p.example, args);
            EXPECT_EQ(r.status, 2) << p.name << " " << args[0];
            EXPECT_EQ(r.out, "") << p.name << " " << args[0];
            EXPECT_EQ(r.err, p.name + ": " + why + " (see " + p.name + " --help)\n")
                << p.name << " " << args[0];
        }
    }
}

// Whether text is the write error line of program with its reason. Windows' C library fails
// the last flush for the error flag of a write that failed before it, and keeps no reason:
// there the line may have none.
bool is_write_error(const std::string& text, const std::string& program, const std::string& reason)
{
    const std::string line = program + ": write error";
    return text == line + ": " + reason + "\n" ||
           (target() == Target::windows && text == line + "\n");
}

// The normal lines first, in their usual order, then the write error; status 1.
TEST(CommandLine, AStandardOutputThatCannotBeWrittenIsAFailure)
{
    const std::pair<Stdout, std::string> places[] = {
        {Stdout::full_device, "No space left on device"},
        {Stdout::closed, "Bad file descriptor"},
    };
    for (const auto& p : programs()) {
        for (const auto& [where, reason] : places) {
            const RunResult run = run_program(p.path, p.example, {}, where);
            EXPECT_EQ(run.status, 1) << p.name << " " << reason;
            EXPECT_EQ(run.err.rfind(p.example_err, 0), 0u) << run.err;
            EXPECT_TRUE(is_write_error(run.err.substr(p.example_err.size()), p.name, reason))
                << run.err;

            const RunResult help = run_program(p.path, "", {"--help"}, where);
            EXPECT_EQ(help.status, 1) << p.name << " " << reason;
            EXPECT_TRUE(is_write_error(help.err, p.name, reason)) << help.err;
        }
        // A refusal writes nothing on standard output, so there is nothing to fail: its one
        // line is all, whether standard output is full or closed.
        for (const Stdout where : {Stdout::full_device, Stdout::closed}) {
            const RunResult refused = run_program(p.path, "", {}, where);
            EXPECT_EQ(refused.status, 1) << p.name;
            EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;
            EXPECT_EQ(refused.err.find("write error"), std::string::npos) << refused.err;
        }
    }
}

// Standard error carries half of the answer: losing it is a failure, though nothing more can
// be said. A closed standard error that nothing was meant for is none.
TEST(CommandLine, AStandardErrorThatCannotBeWrittenIsAFailure)
{
    for (const auto& p : programs()) {
        for (const Stderr where : {Stderr::full_device, Stderr::closed}) {
            const RunResult run = run_program(p.path, p.example, {}, Stdout::file, where);
            EXPECT_EQ(run.status, 1) << p.name;
            EXPECT_EQ(run.out, p.example_out) << p.name;
        }
        const RunResult help = run_program(p.path, "", {"--help"}, Stdout::file, Stderr::closed);
        EXPECT_EQ(help.status, 0) << p.name;
        EXPECT_NE(help.out, "") << p.name;
    }
}

// A failed read is no end of input: the reason is told, and nothing is answered. Windows
// words its reasons in its own way (under Wine, "Invalid argument" for all three).
TEST(CommandLine, AReadErrorIsRefusedWithItsReason)
{
    const std::pair<Stdin, std::string> inputs[] = {
        {Stdin::directory, "Is a directory"},
        {Stdin::closed, "Bad file descriptor"},
        {Stdin::reset_socket, "Connection reset by peer"},
    };
    for (const auto& p : programs()) {
        for (const auto& [kind, reason] : inputs) {
            // The reset comes right after the first piece, in the middle of the last number,
            // or after one of the other places.
            std::vector<std::string> heads = {p.cut[0]};
            if (kind == Stdin::reset_socket)
                heads.insert(heads.end(), p.broken.begin(), p.broken.end());
            for (const std::string& head : heads) {
                const RunResult r = run_program_with_stdin(p.path, kind, {head});
                EXPECT_EQ(r.status, 1) << p.name << " " << reason << " after " << head;
                EXPECT_EQ(r.out, "") << p.name << " " << reason << " after " << head;
                const std::string prefix = p.name + ": read error: ";
                if (target() == Target::windows) {
                    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
                    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
                } else {
                    EXPECT_EQ(r.err, prefix + reason + "\n") << "after " << head;
                }
            }
        }
    }
}

// A non-blocking standard input with no data yet is waited for: the same answer as a pipe.
TEST(CommandLine, ANonBlockingInputIsWaitedFor)
{
    for (const auto& p : programs()) {
        const RunResult r = run_program_with_stdin(p.path, Stdin::nonblocking_pipe, p.cut);
        EXPECT_EQ(r.status, 0) << p.name;
        EXPECT_EQ(r.out, p.cut_out) << p.name;
        EXPECT_EQ(r.err, p.cut_err) << p.name;
        const RunResult whole = run_program(p.path, p.cut[0] + p.cut[1]);
        EXPECT_EQ(whole.out, p.cut_out) << p.name;
    }
}

// A read interrupted in the middle of a number (EINTR) is made again: the same answer as a
// pipe. A POSIX matter: Windows has no such interruption.
TEST(CommandLine, AnInterruptedReadIsMadeAgain)
{
    if (target() == Target::windows)
        GTEST_SKIP() << "no EINTR on Windows";
    for (const auto& p : programs()) {
        const RunResult r = run_program_with_stdin(p.path, Stdin::stopped_socket, p.cut);
        EXPECT_EQ(r.status, 0) << p.name << ": " << r.err;
        EXPECT_EQ(r.out, p.cut_out) << p.name;
        EXPECT_EQ(r.err, p.cut_err) << p.name;
    }
}

TEST(CommandLine, TheExampleStillRunsWithoutArguments)
{
    for (const auto& p : programs()) {
        const RunResult r = run_program(p.path, p.example);
        EXPECT_EQ(r.status, 0) << p.name;
        EXPECT_EQ(r.out, p.example_out) << p.name;
        EXPECT_EQ(r.err, p.example_err) << p.name;
    }
}

// Both streams into one file. On POSIX standard error is unbuffered and standard output is
// flushed at exit, so the diagnostic line comes first for both programs, whichever was
// written first. A Windows program's lines reach the file in the order in which they were
// written (measured under Wine): power_base_sum's sum first.
TEST(CommandLine, OneFileForBothStreamsGetsTheLinesInThePlatformsOrder)
{
    for (const auto& p : programs()) {
        const RunResult r = run_program(p.path, p.example, {}, Stdout::with_stderr);
        EXPECT_EQ(r.status, 0) << p.name;
        const bool sum_first = target() == Target::windows && p.name == "power_base_sum";
        EXPECT_EQ(r.err, sum_first ? p.example_out + p.example_err : p.example_err + p.example_out)
            << p.name;
    }
}

// Where no thread can be started (here their stacks, as large as the stack limit, cannot be
// had within the address space), the thread that runs does all the work: the answer of every
// core, on inputs large enough to be read on threads.
TEST(CommandLine, ThreadsThatCannotStartChangeNothing)
{
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit";
    if (target() != Target::host)
        GTEST_SKIP() << "an emulator needs more address space than the limit";
    std::string values = "400000\n";
    for (int i = 0; i < 400'000; ++i)
        values += std::to_string(i * 7919LL % 1'000'000) + "\n";
    const std::pair<std::string, std::string> runs[] = {
        {POPCOUNT_UPTO_PATH, std::string(200'000, 'F') + " 3\n"},
        {POWER_BASE_SUM_PATH, values},
    };
    for (const auto& [path, input] : runs) {
        const RunResult all = run_program(path, input);
        const RunResult one =
            run_program("/bin/sh", input,
                        {"-c", "ulimit -s 4194304 && ulimit -v 1048576 && exec \"$0\"", path});
        EXPECT_EQ(all.status, 0) << path;
        EXPECT_EQ(one.status, all.status) << path;
        EXPECT_EQ(one.out, all.out) << path;
        EXPECT_TRUE(one.err == all.err) << path;
    }
}

} // namespace
