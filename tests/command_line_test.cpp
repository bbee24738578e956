// What both programs do with arguments and with a standard output that cannot be written.
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Program {
    std::string name, path, example, example_out, example_err;
};

const std::vector<Program>& programs()
{
    static const std::vector<Program> all = {
        {"popcount_upto", POPCOUNT_UPTO_PATH, "1F 3", "10\n", "1F=00011111\n"},
        {"power_base_sum", POWER_BASE_SUM_PATH, "3 64 10 1", "13\n", "1 nonpowers\n"},
    };
    return all;
}

TEST(CommandLine, HelpAndVersion)
{
    for (const auto& p : programs()) {
        const RunResult help = run_program(p.path, p.example, {"--help"});
        EXPECT_EQ(help.status, 0) << p.name;
        EXPECT_EQ(help.err, "") << p.name;
        EXPECT_EQ(help.out.rfind("Usage: " + p.name + " [--help | --version]\n", 0), 0u)
            << help.out;
        EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos) << help.out;

        const RunResult version = run_program(p.path, p.example, {"--version"});
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.out, p.name + " " + PROJECT_VERSION + "\n");
        EXPECT_EQ(version.err, "") << p.name;
    }
}

// Any other argument: a one-line refusal, status 2, and the input is left alone.
TEST(CommandLine, OtherArgumentsAreRefused)
{
    const std::vector<std::vector<std::string>> argument_lists = {
        {"1F", "3"}, {"-h"}, {"--"}, {""}, {"--help", "--version"}, {"--version", "x"}, {"--helpx"},
    };
    for (const auto& p : programs()) {
        for (const auto& args : argument_lists) {
            const RunResult r = run_program(p.path, p.example, args);
            EXPECT_EQ(r.status, 2) << p.name << " " << args[0];
            EXPECT_EQ(r.out, "") << p.name << " " << args[0];
            EXPECT_EQ(r.err, p.name + ": takes no arguments and reads standard input (see " +
                                 p.name + " --help)\n")
                << p.name << " " << args[0];
        }
    }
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
            const std::string failure = p.name + ": write error: " + reason + "\n";
            const RunResult run = run_program(p.path, p.example, {}, where);
            EXPECT_EQ(run.status, 1) << p.name << " " << reason;
            EXPECT_EQ(run.err, p.example_err + failure);

            const RunResult help = run_program(p.path, "", {"--help"}, where);
            EXPECT_EQ(help.status, 1) << p.name << " " << reason;
            EXPECT_EQ(help.err, failure);
        }
        // A refusal writes nothing on standard output, so there is nothing to fail.
        const RunResult refused = run_program(p.path, "", {}, Stdout::full_device);
        EXPECT_EQ(refused.status, 1) << p.name;
        EXPECT_EQ(refused.err.find("write error"), std::string::npos) << refused.err;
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

// Both streams into one file: standard error is unbuffered and standard output is flushed at
// exit, so the diagnostic line comes first for both programs, whichever was written first.
TEST(CommandLine, OneFileForBothStreamsGetsTheDiagnosticLineFirst)
{
    for (const auto& p : programs()) {
        const RunResult r = run_program(p.path, p.example, {}, Stdout::with_stderr);
        EXPECT_EQ(r.status, 0) << p.name;
        EXPECT_EQ(r.err, p.example_err + p.example_out) << p.name;
    }
}

} // namespace
