// What both programs do with arguments and with a standard output that cannot be written.
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>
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
         "Usage: popcount_upto [OPTION]... [N k]\n",
         "1F 3",
         "10\n",
         "1F=00011111\n",
         {"FFFF 1", "2\n"},
         "1820\n",
         "FFFF=1111111111111111\n",
         {"FF", "FF ", "FF -"}},
        {"power_base_sum",
         POWER_BASE_SUM_PATH,
         "Usage: power_base_sum [OPTION]... [FILE]...\n",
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
// operand like any other.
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
            EXPECT_NE(slash.status, 0) << p.name;
            EXPECT_EQ(slash.out, "") << p.name;
            EXPECT_NE(slash.err.find("/?"), std::string::npos) << slash.err;
        }

        const RunResult version = run_program(p.path, p.example, {"--version"});
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.out, p.name + " " + PROJECT_VERSION + "\n");
        EXPECT_EQ(version.err, "") << p.name;
    }
}

// A folder with the files that power_base_sum's operands name, removed with it.
struct Files {
    std::string dir;
    std::vector<std::string> names;
    Files()
    {
        char name[] = "/tmp/command_line_test_XXXXXX";
        dir = mkdtemp(name);
        write("counted", "3 64 10 1\n");
        write("values", "64 10\n1\n");
        write("head", "3 64"); // no line end: the end of a file ends its last number
        write("tail", "10 1");
        write("marked_values", "\xEF\xBB\xBF"
                               "64 10 1\r\n");
        write("bad", "4\r\nfive 6\n");
        write("far", "1 2\n\n3 99999999999999999999\n");
        write("no_count", "\n\nx 1\n");
        write("marked", "\xEF\xBB\xBF"
                        "3 64 10 1\r\n");
        write("wide", std::string("\xFF\xFE"
                                  "3\0 \0"
                                  "6\0"
                                  "4\0",
                                  10));
        mkdir((dir + "/folder").c_str(), 0700);
    }
    ~Files()
    {
        for (const std::string& name : names)
            unlink((dir + "/" + name).c_str());
        rmdir((dir + "/folder").c_str());
        rmdir(dir.c_str());
    }
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;
    void write(const std::string& name, const std::string& bytes)
    {
        names.push_back(name);
        std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

// Every form of the arguments against the streams and status that it gives: options in any
// order and place, long ones shortened, short ones grouped, "--", negative numbers as
// operands, FILE operands joined as one input with "-" for standard input, and each wrong
// argument named in its one line with status 2 (nothing read).
TEST(CommandLine, ArgumentForms)
{
    const Files files;
    const std::string d = files.dir + "/";
    struct Case {
        bool popcount;
        std::vector<std::string> args;
        std::string input, out, err;
        int status;
    };
    const std::string bits = "1F=00011111\n";
    auto wrong = [](const char* program, const std::string& what) {
        return std::string(program) + ": " + what + " (see " + program + " --help)\n";
    };
    const std::string p = "popcount_upto";
    const std::string s = "power_base_sum";
    const Case cases[] = {
        // popcount_upto: -q anywhere, shortened, grouped; operands or standard input.
        {true, {"-q", "1F", "3"}, "", "10\n", "", 0},
        {true, {"1F", "3", "-q"}, "", "10\n", "", 0},
        {true, {"1F", "--qu", "3"}, "", "10\n", "", 0},
        {true, {"--quiet"}, "1F 3", "10\n", "", 0},
        {true,
         {"-qq"},
         "\xEF\xBB\xBF"
         "1F 3",
         "10\n",
         "",
         0},
        {true, {"1F", "-3"}, "", "0\n", bits, 0}, // a negative k is an operand
        {true, {"1F", "-9"}, "", "0\n", bits, 0}, // every digit after a minus sign
        {true, {"--", "-1F", "3"}, "", "219\n", "-1F=110100011111\n", 0},
        {true, {"1F", "--", "3"}, "", "10\n", bits, 0},
        {true, {"--", "-q", "3"}, "", "55\n", "-q=11011010\n", 0},
        {true, {"--hel", "--bogus"}, "", "", "", 0}, // help where it stands: usage below
        {true, {"--vers"}, "", p + " " + PROJECT_VERSION + "\n", "", 0},
        {true, {"--bogus"}, "1F 3", "", wrong("popcount_upto", "unrecognized option '--bogus'"), 2},
        {true,
         {"--bogus", "--help"},
         "",
         "",
         wrong("popcount_upto", "unrecognized option '--bogus'"),
         2},
        {true,
         {"--all", "1F", "3"},
         "",
         "",
         wrong("popcount_upto", "unrecognized option '--all'"),
         2},
        {true, {"-h"}, "", "", wrong("popcount_upto", "invalid option 'h'"), 2},
        {true, {"-qx", "1F", "3"}, "", "", wrong("popcount_upto", "invalid option 'x'"), 2},
        {true,
         {"--quiet=yes"},
         "",
         "",
         wrong("popcount_upto", "unexpected value in option '--quiet=yes'"),
         2},
        {true, {"--=x"}, "", "", wrong("popcount_upto", "unrecognized option '--=x'"), 2},
        {true, {"1F"}, "1F 3", "", wrong("popcount_upto", "missing operand k after '1F'"), 2},
        {true, {"--", "-"}, "", "", wrong("popcount_upto", "missing operand k after '-'"), 2},
        {true, {"1F", "3", "4"}, "", "", wrong("popcount_upto", "extra operand '4'"), 2},
        {true,
         {"-q", "1F", "3", "-4", "5"},
         "",
         "",
         wrong("popcount_upto", "extra operand '-4'"),
         2},
        // power_base_sum: -a, files, "-".
        {false, {"-a"}, "1 2 3 4", "8\n", "2 nonpowers\n", 0},
        {false, {"--a", "-"}, "64 10 1\n", "13\n", "1 nonpowers\n", 0},
        {false, {"-aa"}, "", "0\n", "0 nonpowers\n", 0},
        {false, {"-a"}, "1 x", "", s + ": value 2 is not a decimal integer\n", 1},
        {false,
         {"-a"},
         "1 99999999999999999999",
         "",
         s + ": value 2 is outside the signed 64-bit range\n",
         1},
        {false, {d + "counted"}, "9 9", "13\n", "1 nonpowers\n", 0},
        {false, {d + "head", d + "tail"}, "", "13\n", "1 nonpowers\n", 0},
        {false, {d + "marked"}, "", "13\n", "1 nonpowers\n", 0},
        {false, {"-a", d + "tail", d + "tail"}, "", "22\n", "2 nonpowers\n", 0},
        // A refusal in a FILE names it and the line; in standard input, neither.
        {false,
         {"-a", d + "values", d + "bad"},
         "",
         "",
         s + ": " + d + "bad:2: value 5 is not a decimal integer\n",
         1},
        {false,
         {"-a", d + "far"},
         "",
         "",
         s + ": " + d + "far:3: value 4 is outside the signed 64-bit range\n",
         1},
        {false,
         {d + "no_count"},
         "",
         "",
         s + ": " + d + "no_count:3: count of values is not a decimal integer\n",
         1},
        {false, {"-a", d + "values", "-"}, "x", "", s + ": value 4 is not a decimal integer\n", 1},
        {false,
         {"-a", d + "values", "-"},
         "\xFF\xFE",
         "",
         s + ": standard input is UTF-16 text; save it as UTF-8 or ASCII\n",
         1},
        {false, {"-a", d + "marked_values", d + "marked_values"}, "", "26\n", "2 nonpowers\n", 0},
        {false,
         {"-a", d + "values", d + "wide"},
         "",
         "",
         s + ": " + d + "wide: UTF-16 text; save it as UTF-8 or ASCII\n",
         1},
        {false, {"--all", d + "values", "-", d + "values"}, "5\n", "31\n", "3 nonpowers\n", 0},
        {false, {d + "values", "-a"}, "", "13\n", "1 nonpowers\n", 0},
        {false, {"-", d + "values"}, "3\n", "13\n", "1 nonpowers\n", 0},
        {false, {"--", "-1"}, "", "", s + ": -1: No such file or directory\n", 1},
        {false, {d + "counted", d + "missing"}, "", "13\n", "1 nonpowers\n", 0}, // never opened
        {false,
         {"-a", d + "values", d + "missing"},
         "",
         "",
         s + ": " + d + "missing: No such file or directory\n",
         1},
        {false,
         {d + "missing", d + "counted"},
         "",
         "",
         s + ": " + d + "missing: No such file or directory\n",
         1},
        {false, {d + "head"}, "", "", s + ": input ends after 1 of 3 values\n", 1},
        {false,
         {d + "wide"},
         "",
         "",
         s + ": " + d + "wide: UTF-16 text; save it as UTF-8 or ASCII\n",
         1},
        {false,
         {},
         "\xFE\xFF",
         "",
         s + ": standard input is UTF-16 text; save it as UTF-8 or ASCII\n",
         1},
        {false, {"--bogus"}, "", "", wrong("power_base_sum", "unrecognized option '--bogus'"), 2},
        {false, {"-q"}, "", "", wrong("power_base_sum", "invalid option 'q'"), 2},
        {false,
         {"--all=1"},
         "",
         "",
         wrong("power_base_sum", "unexpected value in option '--all=1'"),
         2},
    };
    for (const Case& c : cases) {
        const RunResult r =
            run_program(c.popcount ? POPCOUNT_UPTO_PATH : POWER_BASE_SUM_PATH, c.input, c.args);
        std::string shown = c.popcount ? p : s;
        for (const std::string& arg : c.args)
            shown += " " + arg;
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.err, c.err) << shown;
        if (!c.args.empty() && c.args[0] == "--hel")
            EXPECT_EQ(r.out.rfind("Usage: popcount_upto", 0), 0u) << shown;
        else
            EXPECT_EQ(r.out, c.out) << shown;
    }
    // A folder as FILE: told as such on every platform.
    const RunResult folder = run_program(POWER_BASE_SUM_PATH, "", {d + "folder"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(folder.err, s + ": " + d + "folder: Is a directory\n");
}

// A value refused in a FILE that is a FIFO: the FILE named, with no line, as its bytes cannot
// be read again.
TEST(CommandLine, ARefusalInAFifoNamesIt)
{
    if (target() != Target::host)
        GTEST_SKIP() << "the FIFO's writer runs the host's shell";
    const Files files;
    const std::string fifo = files.dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const RunResult r =
        run_program("/bin/sh", "",
                    {"-c", "printf '1 x' >\"$1\" & exec \"$0\" \"$1\"", POWER_BASE_SUM_PATH, fifo});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "power_base_sum: " + fifo + ": value 1 of 1 is not a decimal integer\n");
    unlink(fifo.c_str());
}

// More FILEs than the descriptors a process may hold: each file is closed before the next
// one is opened. And a first FILE large enough to be read on threads, before another one: the
// threads read no file but the last, so both are read.
TEST(CommandLine, ManyFilesAndALargeFirstFile)
{
    if (target() != Target::host)
        GTEST_SKIP() << "the limit is set by the host's shell";
    const Files files;
    std::vector<std::string> args = {"-c", "ulimit -n 64 && exec \"$0\" -a \"$@\"",
                                     POWER_BASE_SUM_PATH};
    for (int i = 0; i < 100; ++i) {
        args.push_back(files.dir + "/many" + std::to_string(i));
        std::FILE* f = std::fopen(args.back().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("2", f); // no line end: the end of each ends its number
        std::fclose(f);
    }
    const RunResult many = run_program("/bin/sh", "", args);
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.out, "200\n");
    EXPECT_EQ(many.err, "100 nonpowers\n");
    const std::string large = files.dir + "/large";
    std::FILE* f = std::fopen(large.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 1'200'000; ++i)
        std::fputs("2\n", f);
    std::fclose(f);
    const RunResult both =
        run_program(POWER_BASE_SUM_PATH, "", {"-a", large, files.dir + "/many0"});
    EXPECT_EQ(both.out, "2400002\n");
    EXPECT_EQ(both.err, "1200001 nonpowers\n");
    for (int i = 0; i < 100; ++i)
        std::remove((files.dir + "/many" + std::to_string(i)).c_str());
    std::remove(large.c_str());
}

// On Windows a slash and a letter is that short option, as console programs take switches
// there, in either case; elsewhere it is an operand like any other.
TEST(CommandLine, SlashSwitchesOnWindowsOnly)
{
    const Files files;
    const std::string values = files.dir + "/values";
    const bool windows = target() == Target::windows;
    const RunResult quiet = run_program(POPCOUNT_UPTO_PATH, "", {"/q", "1F", "3"});
    EXPECT_EQ(quiet.status, windows ? 0 : 2);
    EXPECT_EQ(quiet.out, windows ? "10\n" : "");
    EXPECT_EQ(quiet.err,
              windows ? "" : "popcount_upto: extra operand '3' (see popcount_upto --help)\n");
    const RunResult all = run_program(POWER_BASE_SUM_PATH, "", {"/A", values});
    EXPECT_EQ(all.status, windows ? 0 : 1);
    EXPECT_EQ(all.out, windows ? "13\n" : "");
    EXPECT_EQ(all.err,
              windows ? "1 nonpowers\n" : "power_base_sum: /A: No such file or directory\n");
    const RunResult other = run_program(POWER_BASE_SUM_PATH, "", {"/x"});
    EXPECT_EQ(other.err, "power_base_sum: /x: No such file or directory\n"); // no such switch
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

// A program started with no argument at all, not even its name (argc 0, or an empty name
// where the system puts one in): it reads standard input, and its messages still begin with
// its own name, which it never takes from its arguments.
TEST(CommandLine, NoArgumentsAtAllNotEvenAName)
{
#ifndef _WIN32
    if (target() != Target::host)
        GTEST_SKIP() << "an emulator takes the program's name as its own argument";
    const auto run_nameless = [](const std::string& path, const std::string& input) {
        std::FILE* in = std::tmpfile();
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        std::fputs(input.c_str(), in);
        std::rewind(in);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(fileno(in), 0);
            dup2(fileno(out), 1);
            dup2(fileno(err), 2);
            char* no_arguments[] = {nullptr};
            execve(path.c_str(), no_arguments, environ);
            _exit(127);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        const auto read_back = [](std::FILE* stream) {
            std::string text;
            std::rewind(stream);
            for (int c; (c = std::fgetc(stream)) != EOF;)
                text += static_cast<char>(c);
            std::fclose(stream);
            return text;
        };
        RunResult r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_back(out);
        r.err = read_back(err);
        std::fclose(in);
        return r;
    };
    for (const auto& p : programs()) {
        const RunResult r = run_nameless(p.path, p.example);
        EXPECT_EQ(r.status, 0) << p.name;
        EXPECT_EQ(r.out, p.example_out) << p.name;
        EXPECT_EQ(r.err, p.example_err) << p.name;
        const RunResult refused = run_nameless(p.path, "");
        EXPECT_EQ(refused.status, 1) << p.name;
        EXPECT_EQ(refused.err.rfind(p.name + ": ", 0), 0u) << p.name << ": " << refused.err;
    }
#else
    GTEST_SKIP() << "a Windows program always has a command line";
#endif
}

// Both streams into one file, on every platform: the lines in the order each program writes
// them, popcount_upto's N=BITS line before its count, power_base_sum's sum before its
// "N nonpowers".
TEST(CommandLine, OneFileForBothStreamsGetsTheLinesInTheOrderWritten)
{
    for (const auto& p : programs()) {
        const RunResult r = run_program(p.path, p.example, {}, Stdout::with_stderr);
        EXPECT_EQ(r.status, 0) << p.name;
        const bool sum_first = p.name == "power_base_sum"; // the N=BITS line comes before the count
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
