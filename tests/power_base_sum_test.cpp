// One whole run of power_base_sum in-process, on input read in blocks of many sizes, so that
// every token is cut by a block boundary somewhere, by every reader path that this build and
// this processor have; and where the input is left afterwards.
#include "address_sanitizer.h"
#include "address_space.h"
#include "all_bytes.h"
#include "file_input.h"
#include "platform.h"
#include "power_base_sum.h"
#include "power_reference.h"
#include "random.h"
#include "read_faults.h"
#include "run_captured.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

struct Outcome {
    int status;
    std::string out, err;
    long offset; // of the input, after the run
};

// The paths that this build and this processor can run, and the portable one.
std::vector<const ReaderPath*> available_paths()
{
    std::vector<const ReaderPath*> paths;
    for (const ReaderPath& path : reader_paths()) {
        if (platform::has_all(platform::processor_features(), path.needs))
            paths.push_back(&path);
    }
    return paths;
}

const ReaderPath* portable()
{
    return &reader_paths().back();
}

// count values of up to six digits, (i * 7919) mod 100,003 for the i-th, seven to a line.
[[maybe_unused]] std::string seven_a_line(int count)
{
    std::string values;
    for (int i = 0; i < count; ++i)
        values += std::to_string((i * 7919) % 100'003) + (i % 7 == 6 ? "\n" : " ");
    return values;
}

// A run on input as a regular file (see run_captured), with plan's fault at its chosen
// positioned read of that file; *reads receives how many the run made.
Outcome run_with(const std::string& input, const RunSettings& settings, ReadFaultPlan plan = {},
                 long* reads = nullptr, const Request& request = {})
{
    long offset = -1;
    const Captured c = run_captured(
        [&settings, &plan, reads, &request](std::FILE* in, std::FILE* out, std::FILE* err) {
            plan.fd = fileno(in);
            plan_read_fault(plan);
            const int status = run_power_base_sum(fileno(in), out, err, settings, request);
            if (reads != nullptr)
                *reads = positioned_reads();
            plan_read_fault({});
            return status;
        },
        reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), &offset);
    return {c.status, c.out, c.err, offset};
}

// Files read one after another as one input, in reads of every size: a UTF-8 byte-order mark
// at the very start is skipped wherever the reads or the files cut it, and one anywhere else
// is data; a UTF-16 one refuses the input; what only begins a mark is data. A file that cannot
// be opened stops the input there with its reason and name; "-" reads standard input.
TEST(FileInput, FilesAreJoinedWithABlankAndAByteOrderMarkAtTheStartOfEachIsSkipped)
{
    struct Case {
        std::vector<std::string> files;
        std::string bytes;
        int error;
    };
    const Case cases[] = {
        {{"\xEF\xBB\xBF"
          "1F 3"},
         "1F 3",
         0},
        {{"\xEF\xBB\xBF"}, "", 0},
        {{"\xEF\xBB"}, "\xEF\xBB", 0},
        {{"\xEF"}, "\xEF", 0},
        {{"\xFF"}, "\xFF", 0},
        {{"\xFE"
          "1"},
         "\xFE"
         "1",
         0},
        {{"\xFF"
          "1"},
         "\xFF"
         "1",
         0},
        {{"\xEF\xBB\xBE"}, "\xEF\xBB\xBE", 0},
        {{"\xEF\xBB\xBF\xEF\xBB\xBF"
          "1"},
         "\xEF\xBB\xBF"
         "1",
         0},
        // A blank between each two files; each file's own mark skipped, none across files.
        {{"", "\xEF",
          "\xBB\xBF"
          "7 ",
          "\xEF\xBB\xBF"},
         "\n\xEF\n\xBB\xBF"
         "7 \n",
         0},
        {{"1 ", "\xEF\xBB\xBF"
                "2"},
         "1 \n2",
         0},
        {{"64", "10"}, "64\n10", 0},
        {{"\xFF\xFE"
          "1"},
         "",
         kUtf16Input},
        {{"\xFE\xFF"}, "", kUtf16Input},
        {{"", "\xFF\xFE"}, "\n", kUtf16Input},
        {{"5", "\xFF\xFE", "6"}, "5\n", kUtf16Input},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const std::string& bytes : c.files) {
            names.push_back("common_test_file_" + std::to_string(names.size()));
            std::FILE* f = std::fopen(names.back().c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        std::vector<char*> list(names.size());
        std::transform(names.begin(), names.end(), list.begin(),
                       [](std::string& name) { return name.data(); });
        for (const std::size_t block : {std::size_t{1}, std::size_t{2}, kReadBlock}) {
            InputBuffer buffer;
            JoinedFiles files{};
            Input in = input_from_files(list.data(), static_cast<int>(list.size()), -1, &files,
                                        &buffer, block);
            EXPECT_EQ(all_bytes(&in), c.bytes) << c.files[0] << ", block " << block;
            EXPECT_EQ(in.error, c.error) << c.files[0] << ", block " << block;
            close_files(&files, &in);
        }
        for (const std::string& name : names)
            std::remove(name.c_str());
    }

    const std::string standard_input = "common_test_standard_input";
    std::FILE* f = std::fopen(standard_input.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("5 ", f);
    std::fclose(f);
    const int fd = platform::open_file(standard_input.c_str());
    ASSERT_GE(fd, 0);
    char dash[] = "-";
    char missing[] = "common_test_no_such_file";
    char* list[] = {dash, missing, dash};
    InputBuffer buffer;
    JoinedFiles files{};
    Input in = input_from_files(list, 3, fd, &files, &buffer);
    EXPECT_EQ(all_bytes(&in), "5 \n");
    EXPECT_EQ(in.error, ENOENT);
    EXPECT_STREQ(in.name, missing);
    close_files(&files, &in);
    platform::close_file(fd);
    std::remove(standard_input.c_str());
}

// What a processor with each set of features is given: the first path whose needs it has;
// with nothing, a path that needs nothing. (Only the choice: this processor may not run them
// all.)
TEST(ReaderPaths, EachProcessorIsGivenTheFirstItCanRun)
{
    const std::span<const ReaderPath> paths = reader_paths();
    for (platform::Features f = 0; f <= platform::kAllFeatures; ++f) {
        const ReaderPath& best = best_reader_path_for(f);
        EXPECT_TRUE(platform::has_all(f, best.needs)) << best.name << ", features " << f;
        for (const ReaderPath* earlier = paths.data(); earlier != &best; ++earlier)
            EXPECT_FALSE(platform::has_all(f, earlier->needs))
                << earlier->name << ", features " << f;
    }
    EXPECT_EQ(best_reader_path_for(0).needs, 0u);
    EXPECT_STREQ(paths.back().name, "portable");
    EXPECT_EQ(paths.back().functions.read, nullptr); // the exact reader alone
}

// The one-thread reading, by one path, in blocks of the given size.
Outcome run(const std::string& input, std::size_t block, const ReaderPath* path = portable(),
            const Request& request = {})
{
    RunSettings settings;
    settings.path = path;
    settings.block = block;
    settings.threaded = false;
    return run_with(input, settings, {}, nullptr, request);
}

const Request kAll{true, nullptr, 0};

const std::size_t kBlocks[] = {1, 2, 3, 5, 8, 13, 64, kReadBlock};

TEST(PowerBaseSumRun, EveryBlockSizeGivesTheSameRunAndLeavesTheRestUnread)
{
    const std::string zeros(10'000, '0');
    struct Case {
        std::string input, out, err;
        int status;
        long offset; // for answers: just after the character that ends the last value
    };
    const Case cases[] = {
        {"3 64 10 1\nrest of input", "13\n", "1 nonpowers\n", 0, 10},
        {"3 64 10 1", "13\n", "1 nonpowers\n", 0, 9},
        {"0 garbage", "0\n", "0 nonpowers\n", 0, 2},
        {"-1", "0\n", "0 nonpowers\n", 0, 2},
        {"  \t\n2\r\n-8\v\f9   ", "-5\n", "1 nonpowers\n", 0, 13},
        {"1 " + zeros + "9223372036854775807 tail", "-1\n", "1 nonpowers\n", 0, 10'022},
        {"2 " + zeros + "4 -" + zeros + "8 x", "-6\n", "1 nonpowers\n", 0, 2 + 10'002 + 10'003},
        {"2 1-2", "", "power_base_sum: value 1 of 2 is not a decimal integer\n", 1, 0},
        {"2 1 " + zeros + "x", "", "power_base_sum: value 2 of 2 is not a decimal integer\n", 1, 0},
        {"1 -" + zeros + "9223372036854775809", "",
         "power_base_sum: value 1 of 1 is outside the signed 64-bit range\n", 1, 0},
        {"3 1 2 ", "", "power_base_sum: input ends after 2 of 3 values\n", 1, 0},
        {"", "", "power_base_sum: missing count of values\n", 1, 0},
        // The bytes next to the digits, ':' and '/', and others that end no number.
        {"1 5:", "", "power_base_sum: value 1 of 1 is not a decimal integer\n", 1, 0},
        {"2 5/ 3 ", "", "power_base_sum: value 1 of 2 is not a decimal integer\n", 1, 0},
        {"2 7 5:8 ", "", "power_base_sum: value 2 of 2 is not a decimal integer\n", 1, 0},
        {"3 1 2 3\x80", "", "power_base_sum: value 3 of 3 is not a decimal integer\n", 1, 0},
        // Bytes 0xB0 to 0xB9, whose low bits are those of digits.
        {"1 5\xB5", "", "power_base_sum: value 1 of 1 is not a decimal integer\n", 1, 0},
        {"1 9\xB0", "", "power_base_sum: value 1 of 1 is not a decimal integer\n", 1, 0},
        {"1 12345678\xB9 ", "", "power_base_sum: value 1 of 1 is not a decimal integer\n", 1, 0},
        {"2\xB2 4 4", "", "power_base_sum: count of values is not a decimal integer\n", 1, 0},
        {"1: 5", "", "power_base_sum: count of values is not a decimal integer\n", 1, 0},
        // The common form and its edges, in pairs and alone: 15 digits and 16, signs, runs
        // of blanks, CR LF, a number at the very end.
        {"4 100000000000000 -999999999999999 1 2\n", "1806942212\n", "3 nonpowers\n", 0, 39},
        {"2 1000000000000000 -1000000000000000\n", "0\n", "2 nonpowers\n", 0, 37},
        {"4 +4 -4 4\r\n9\r\n", "3\n", "1 nonpowers\n", 0, 13},
        {"3 8  27\t\t-64", "-59\n", "1 nonpowers\n", 0, 12},
        {"5 - 4", "", "power_base_sum: value 1 of 5 is not a decimal integer\n", 1, 0},
        {"3 16 -0 --1", "", "power_base_sum: value 3 of 3 is not a decimal integer\n", 1, 0},
    };
    for (const auto& c : cases) {
        for (const std::size_t block : kBlocks) {
            for (const ReaderPath* path : available_paths()) {
                const Outcome o = run(c.input, block, path);
                const std::string shown = c.input.substr(0, 20) + " / block " +
                                          std::to_string(block) + " / " + path->name;
                EXPECT_EQ(o.status, c.status) << shown;
                EXPECT_EQ(o.out, c.out) << shown;
                EXPECT_EQ(o.err, c.err) << shown;
                if (c.status == 0) {
                    EXPECT_EQ(o.offset, c.offset) << shown;
                }
            }
        }
    }
}

// Standard input among FILEs: a number that its end cuts is ended there, and it is left just
// after its last byte used, as alone (the blank between two files is no byte of it). A value
// refused in a FILE whose lines cannot be read again: the FILE named alone.
TEST(PowerBaseSumRun, StandardInputAmongFilesAndAFileThatCannotBeReadAgain)
{
#ifdef __linux__
    char path[] = "/tmp/power_base_sum_test_XXXXXX";
    const int made = mkstemp(path);
    ASSERT_GE(made, 0);
    ASSERT_EQ(write(made, "5 x 7\n", 6), 6);
    close(made);
    RunSettings settings;
    settings.threaded = false;
    char dash[] = "-";
    char* around[] = {dash, path};
    // 19 digits past the range: refused at the blank after them, which no file holds.
    const Outcome cut = run_with("9999999999999999999", settings, {}, nullptr, {true, around, 2});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "power_base_sum: value 1 is outside the signed 64-bit range\n");
    EXPECT_EQ(cut.offset, 19);
    char* alone[] = {path};
    const Captured c = run_captured(
        [&](std::FILE* in, std::FILE* out, std::FILE* err) {
            const int probe = open("/dev/null", O_RDONLY); // the descriptor the FILE will have
            close(probe);
            plan_read_fault({probe, 1, ReadFault::fail_plain, 0}); // its reads after the first
            const int status = run_power_base_sum(fileno(in), out, err, settings, {true, alone, 1});
            plan_read_fault({});
            return status;
        },
        reinterpret_cast<const std::uint8_t*>(""), 0);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err,
              std::string("power_base_sum: ") + path + ": value 2 is not a decimal integer\n");
    unlink(path);
#else
    GTEST_SKIP() << "the faults of reads are Linux's";
#endif
}

// A run counts its own non-powers: a second run in the same process, on every path, gives
// the output of the first.
TEST(PowerBaseSumRun, TwoRunsInOneProcessGiveTheSameOutput)
{
    for (const ReaderPath* path : available_paths()) {
        for (int round = 0; round < 2; ++round) {
            const Outcome o = run("3 64 10 1", kReadBlock, path);
            EXPECT_EQ(o.out, "13\n") << path->name << ", run " << round + 1;
            EXPECT_EQ(o.err, "1 nonpowers\n") << path->name << ", run " << round + 1;
        }
    }
}

// Where a Ctrl-Z byte ends the input (Windows), the input is left on it, wherever the block
// ends, also when it is the first byte of the second block; elsewhere it is no blank, and the
// value before it is refused.
TEST(PowerBaseSumRun, ACtrlZEndsTheInputWhereThePlatformSaysSo)
{
    // "3 64 10 ", blanks, and "1" just before byte `at` (from 0), where the Ctrl-Z is: the
    // last byte of the first block, or the first of the second.
    const auto ctrl_z_at = [](std::size_t at) {
        return "3 64 10 " + std::string(at - 9, ' ') + "1\x1A 5 rest";
    };
    for (const std::size_t at : {std::size_t{9}, kReadBlock - 1, kReadBlock}) {
        const std::string input = ctrl_z_at(at);
        const auto ctrl_z = static_cast<long>(at);
        for (const std::size_t block : kBlocks) {
            for (const ReaderPath* path : available_paths()) {
                const Outcome o = run(input, block, path);
                const std::string shown = "Ctrl-Z at " + std::to_string(ctrl_z) + " / block " +
                                          std::to_string(block) + " / " + path->name;
                if (platform::kCtrlZEndsInput) {
                    EXPECT_EQ(o.status, 0) << shown;
                    EXPECT_EQ(o.out, "13\n") << shown;
                    EXPECT_EQ(o.offset, ctrl_z) << shown;
                } else {
                    EXPECT_EQ(o.err, "power_base_sum: value 3 of 3 is not a decimal integer\n")
                        << shown;
                }
            }
        }
    }
}

// The forms of token that the vector paths meet: short and long numbers, signs, zeros; the
// last two are too long for them, and the very last is out of range.
const char* const kForms[] = {
    "7", "-7", "+7", "0", "-0", "0000000000000000012", "64", "-64", "1024", "999999999999999",
    "-999999999999999", "1000000000000000", "4294967296", "123456789012345678", "-4294967297123456",
    "99999999999999999", "9223372036854775807", "-9223372036854775808", "1000000000000000000",
    "-0000000000000000001",
    // Plus signs and leading zeros past 19 digits: 20 to 32 digits, and more.
    "+64", "+9223372036854775807", "00000000000000000000000000000064",
    "0000000000000000000000000000007", "-00000000001234567890123456789", "+0000000000000000000000",
    "00000000000000000009223372036854775807", "-00000000000000000000",
    // Refused (the forms from kInRange on): past the range.
    "9223372036854775808", "-9223372036854775809", "12345678901234567890",
    "-000000000009223372036854775809", "+00000000000000000012345678901234567890",
    "00009223372036854775808", "18446744073709551616", "99999999999999999999"};

constexpr std::size_t kInRange = 28;

// A run the same as the exact reader's, down to where it leaves the input.
void expect_same_run(const Outcome& o, const Outcome& exact, const std::string& shown)
{
    EXPECT_EQ(o.status, exact.status) << shown;
    EXPECT_EQ(o.out, exact.out) << shown;
    EXPECT_EQ(o.err, exact.err) << shown;
    EXPECT_EQ(o.offset, exact.offset) << shown;
}

// Every path gives the run of the exact reader alone, on a long mix of every form of token
// that the vector paths meet: short and long numbers, signs, zeros, runs of blanks, and now
// and then a token that no path may take, at which each must stop exactly where the exact
// reader stops.
TEST(PowerBaseSumRun, EveryPathGivesTheExactReadersRun)
{
    const char* const gaps[] = {" ", "\n", "\r\n", "  ", "\t", " \v\f "};
    Random random{2026};
    auto next = [&random](std::uint64_t n) {
        return static_cast<std::size_t>(next_random(&random) % n);
    };
    for (int round = 0; round < 40; ++round) {
        std::string body;
        const int count = 1 + static_cast<int>(next(300));
        for (int i = 0; i < count; ++i) {
            // The forms past the range are rare, as they end a run with a refusal.
            const std::size_t form =
                next(100) < 97 ? next(kInRange) : kInRange + next(std::size(kForms) - kInRange);
            body += kForms[form];
            body += gaps[next(100) < 80 ? 0 : next(6)];
        }
        if (round % 4 == 3)
            body += "5x"; // a value that no path takes, then the end of input
        const std::string input = std::to_string(count + (round % 4 == 3 ? 1 : 0)) + "\n" + body;
        const Outcome exact = run(input, kReadBlock, portable());
        for (const std::size_t block : {std::size_t{7}, std::size_t{64}, kReadBlock}) {
            for (const ReaderPath* path : available_paths()) {
                const Outcome o = run(input, block, path);
                expect_same_run(o, exact,
                                "round " + std::to_string(round) + " / block " +
                                    std::to_string(block) + " / " + path->name);
            }
        }
    }
}

// Each form of token starting at every offset from 17 bytes before the end of the first block
// to 2 after it, after blanks and after values: every path gives the exact reader's run and
// leaves the input where it does.
TEST(PowerBaseSumRun, EveryPathAtTheBlockBoundary)
{
    std::vector<const char*> forms(std::begin(kForms), std::end(kForms));
    forms.insert(forms.end(), {"5x", "-"}); // refused, each its way
    for (const char* form : forms) {
        for (long offset = -17; offset <= 2; ++offset) {
            const auto at = static_cast<std::size_t>(static_cast<long>(kReadBlock) + offset);
            for (const bool values_before : {false, true}) {
                // "N" then blanks, or "N 1 1 ... 1", up to the token at byte `at`; then one more.
                std::string input;
                long count = 2;
                if (values_before) {
                    std::string ones;
                    while (ones.size() + 2 < at - 8)
                        ones += " 1";
                    count += static_cast<long>(ones.size() / 2);
                    input = std::to_string(count) + ones;
                } else {
                    input = std::to_string(count);
                }
                input += std::string(at - input.size(), ' ');
                input += form;
                input += " 27\n";
                const Outcome exact = run(input, kReadBlock, portable());
                for (const ReaderPath* path : available_paths()) {
                    const Outcome o = run(input, kReadBlock, path);
                    expect_same_run(o, exact,
                                    std::string(form) + " at " + std::to_string(at) +
                                        (values_before ? " after values / " : " / ") + path->name);
                }
            }
        }
    }
}

// Many values, many blocks: the sum and the count against the integer-only reference.
TEST(PowerBaseSumRun, ALongRunMatchesTheReference)
{
    const auto powers = perfect_powers();
    std::string input = "30000\n";
    long long sum = 0;
    int counted = 0;
    Random random{12345};
    for (int i = 0; i < 30'000; ++i) {
        // Mostly perfect powers and their neighbours, some wide 64-bit values.
        std::int64_t v = 0;
        const auto pick = static_cast<std::size_t>(next_random(&random)) % powers.size();
        switch (next_random(&random) % 4) {
        case 0:
            v = powers[pick].first;
            break;
        case 1:
            v = powers[pick].first + 1;
            break;
        case 2:
            v = static_cast<std::int64_t>(random.state); // all 64 bits: wide values
            break;
        default:
            v = static_cast<std::int32_t>(random.state >> 32);
            break;
        }
        input += std::to_string(v) + (i % 7 == 0 ? "\t" : "\n");
        const Expected e =
            reference_power_base(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)), powers);
        sum += e.result;
        counted += e.counted ? 1 : 0;
    }
    for (const std::size_t block : {std::size_t{4093}, kReadBlock}) {
        for (const ReaderPath* path : available_paths()) {
            const Outcome o = run(input, block, path);
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.out, std::to_string(sum) + "\n");
            EXPECT_EQ(o.err, std::to_string(counted) + " nonpowers\n");
            EXPECT_EQ(o.offset, static_cast<long>(input.size())) << path->name;
        }
    }
}

// The inputs that the threaded readings are tried on around the places where they cut the
// input: every form of token at every position -4..+4 around each multiple of edge bytes after
// a count (four digits and two blanks), in bodies of one to three edges of ones; the count
// ends the values at that token, after all of them, or beyond them (the input ends too soon).
struct AroundAnEdge {
    std::string shown;
    std::string body;                // the values after the count
    std::vector<std::size_t> counts; // of values, for the counted form
};

std::vector<AroundAnEdge> around_every_edge(std::size_t edge)
{
    const char* const forms[] = {"7",      "-7", "+8", "0000000000000000000000000009",
                                 "\t \n ", "5x", "-",  "123456789012345678901"};
    std::vector<AroundAnEdge> cases;
    for (const char* form : forms) {
        for (std::size_t edges = 1; edges <= 3; ++edges) {
            for (std::size_t boundary = edge; boundary <= edges * edge; boundary += edge) {
                for (int shift = -4; shift <= 4; ++shift) {
                    // Ones, the form starting at the boundary shifted, then ones to fill.
                    const std::size_t at = 6 + boundary + static_cast<std::size_t>(shift);
                    std::string body;
                    while (body.size() + 2 <= at - 6)
                        body += "1 ";
                    body.resize(at - 6, ' ');
                    const auto before =
                        static_cast<std::size_t>(std::count(body.begin(), body.end(), '1'));
                    body += form;
                    body += ' ';
                    while (body.size() < edges * edge)
                        body += "1 ";
                    const auto all =
                        static_cast<std::size_t>(std::count(body.begin(), body.end(), '1')) + 1;
                    cases.push_back({std::string(form) + " at " + std::to_string(at),
                                     body,
                                     {before + 1, all, all + 1}});
                }
            }
        }
    }
    return cases;
}

std::string with_count(std::size_t count, const std::string& body)
{
    char header[8];
    std::snprintf(header, sizeof header, "%04zu  ", count);
    return header + body + "tail";
}

// A regular file read on threads, chunk by chunk, gives the one-thread reading's run around
// every chunk boundary, on 1, 2 and 3 threads, by every path; and with no count, every value
// to the end, or up to the tail's refusal.
TEST(PowerBaseSumThreads, EveryTokenAroundEveryChunkBoundary)
{
    constexpr std::size_t kChunk = 24;
    for (const AroundAnEdge& c : around_every_edge(kChunk)) {
        for (const std::size_t count : c.counts) {
            const std::string input = with_count(count, c.body);
            const Outcome one = run(input, kReadBlock);
            for (const ReaderPath* path : available_paths()) {
                for (const int threads : {1, 2, 3}) {
                    RunSettings settings;
                    settings.path = path;
                    settings.threads = threads;
                    settings.chunk = kChunk;
                    expect_same_run(run_with(input, settings), one,
                                    c.shown + ", count " + std::to_string(count) + ", " +
                                        std::to_string(threads) + " threads, " + path->name);
                }
            }
        }
        for (const std::string& input : {c.body, c.body + "tail"}) {
            const Outcome one = run(input, kReadBlock, portable(), kAll);
            for (const int threads : {1, 2, 3}) {
                RunSettings settings;
                settings.threads = threads;
                settings.chunk = kChunk;
                expect_same_run(run_with(input, settings, {}, nullptr, kAll), one,
                                c.shown + ", all, " + std::to_string(threads) + " threads");
            }
        }
    }
}

#ifndef _WIN32
// A run on a pipe, fed as feed says: its status and streams (a pipe has no offset).
Outcome run_on_pipe(const std::string& input, const RunSettings& settings, Feed feed,
                    const Request& request = {})
{
    const Captured c = run_captured_on_pipe(
        [&settings, &request](int in, std::FILE* out, std::FILE* err) {
            return run_power_base_sum(in, out, err, settings, request);
        },
        input, feed);
    return {c.status, c.out, c.err, -1};
}

// A run on a pipe that write_into(fd) feeds from a thread, and that stays open until the run
// is over, as a writer that waits for the answer keeps it: its status and streams.
template <typename Write>
Outcome run_on_held_pipe(Write write_into, const RunSettings& settings, const Request& request = {})
{
    int ends[2];
    if (pipe(ends) != 0)
        std::abort();
    std::thread writer(write_into, ends[1]);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = run_power_base_sum(ends[0], out, err, settings, request);
    writer.join();
    close(ends[1]);
    close(ends[0]);
    return {status, written_to(out), written_to(err), -1};
}

void expect_same_streams(const Outcome& o, const Outcome& exact, const std::string& shown)
{
    EXPECT_EQ(o.status, exact.status) << shown;
    EXPECT_EQ(o.out, exact.out) << shown;
    EXPECT_EQ(o.err, exact.err) << shown;
}

// Settings that read a stream on threads in blocks of block bytes, the first read of the
// count's reader taking the count and its first blank ("0012  ").
RunSettings stream_settings(int threads, std::size_t block)
{
    RunSettings settings;
    settings.block = 6;
    settings.threads = threads;
    settings.chunk = block;
    return settings;
}
#endif

// A regular file is read on the cores from two chunks after the count on (where the process
// may use more than one core): at, just below and just above that size, the chunk lowered, the
// one-thread run, with positioned reads from the threshold on and none below it.
TEST(PowerBaseSumThreads, AFileIsReadOnTheCoresFromTwoChunksOn)
{
#ifndef _WIN32
    const std::size_t chunk = 500;
    const bool cores = platform::usable_cores() > 1;
    for (const std::size_t bytes :
         {kParallelFrom * chunk - 1, kParallelFrom * chunk, kParallelFrom * chunk + 1}) {
        // The bytes after the count's blank: values of three digits, blanks to the end.
        std::string values;
        int count = 0;
        for (; values.size() + 4 <= bytes; ++count)
            values += std::to_string(100 + count % 900) + " ";
        values.append(bytes - values.size(), ' ');
        const std::string input = std::to_string(count) + " " + values;
        RunSettings settings;
        settings.chunk = chunk;
        long reads = 0;
        const Outcome threaded = run_with(input, settings, {}, &reads);
        expect_same_run(threaded, run(input, kReadBlock), std::to_string(bytes) + " bytes");
        EXPECT_EQ(reads > 0, cores && bytes >= kParallelFrom * chunk) << bytes << " bytes";
    }
#else
    GTEST_SKIP() << "every input is read by one thread on Windows";
#endif
}

// The most threads, one fewer and one more (which the platform holds to the most): a file of
// many small chunks and a pipe of many small blocks, counted and with -a, give the one-thread
// run.
TEST(PowerBaseSumThreads, TheMostThreadsAndOneMore)
{
#ifndef _WIN32
    const std::string values = seven_a_line(3'000);
    const std::string counted = "3000\n" + values;
    const Outcome one = run(counted, kReadBlock);
    const Outcome one_all = run(values, kReadBlock, portable(), kAll);
    for (const int threads :
         {platform::kMostThreads - 1, platform::kMostThreads, platform::kMostThreads + 1}) {
        const std::string shown = std::to_string(threads) + " threads";
        RunSettings file;
        file.threads = threads;
        file.chunk = 128;
        expect_same_run(run_with(counted, file), one, "file, " + shown);
        expect_same_run(run_with(values, file, {}, nullptr, kAll), one_all, "file, all, " + shown);
        const RunSettings pipe = stream_settings(threads, 96);
        expect_same_streams(run_on_pipe(counted, pipe, Feed::first), one, "pipe, " + shown);
        expect_same_streams(run_on_pipe(values, pipe, Feed::first, kAll), one_all,
                            "pipe, all, " + shown);
    }
#else
    GTEST_SKIP() << "every input is read by one thread on Windows";
#endif
}

// A pipe read on threads, block by block, gives the one-thread reading's run around every
// edge of its blocks (the pipe filled first, so that each read takes what it asks for), on
// 1, 2 and 3 threads, by every path; and with no count.
TEST(PowerBaseSumThreads, EveryTokenAroundEveryBlockEdgeOfAPipe)
{
#ifndef _WIN32
    constexpr std::size_t kBlock = 24;
    for (const AroundAnEdge& c : around_every_edge(kBlock)) {
        for (const std::size_t count : c.counts) {
            const std::string input = with_count(count, c.body);
            const Outcome one = run(input, kReadBlock);
            for (const ReaderPath* path : available_paths()) {
                for (const int threads : {1, 2, 3}) {
                    RunSettings settings = stream_settings(threads, kBlock);
                    settings.path = path;
                    expect_same_streams(run_on_pipe(input, settings, Feed::first), one,
                                        c.shown + ", count " + std::to_string(count) + ", " +
                                            std::to_string(threads) + " threads, " + path->name);
                }
            }
        }
        for (const std::string& input : {c.body, c.body + "tail"}) {
            const Outcome one = run(input, kReadBlock, portable(), kAll);
            for (const int threads : {1, 2, 3}) {
                RunSettings settings = stream_settings(threads, kBlock);
                settings.block = 1;
                expect_same_streams(run_on_pipe(input, settings, Feed::first, kAll), one,
                                    c.shown + ", all, " + std::to_string(threads) + " threads");
            }
        }
    }
#else
    GTEST_SKIP() << "every input is read by one thread on Windows";
#endif
}

// A pipe that a writer feeds one byte a write, so that reads find a byte or none: blocks end
// wherever the bytes stop coming, and every run is still the one-thread reading's. And a
// writer that keeps the pipe open, after the n-th value and part of a token, until the run
// ends: the run answers, reading only what came.
TEST(PowerBaseSumThreads, APipeThatGivesWhatItHasWhenItHasIt)
{
#ifndef _WIN32
    std::string values;
    for (int i = 0; i < 300; ++i)
        values += std::to_string((i * 7919) % 100'003 - 500) + (i % 7 == 6 ? "\n" : " ");
    const std::string inputs[] = {
        "300 " + values, "299 " + values,
        "301 " + values, "300 " + values.substr(0, 900) + "x " + values.substr(900),
        values,
    };
    for (const std::string& input : inputs) {
        const bool all = input == values;
        const Outcome one = all ? run(input, kReadBlock, portable(), kAll) : run(input, kReadBlock);
        for (const int threads : {1, 2, 3}) {
            const RunSettings settings = stream_settings(threads, 16);
            expect_same_streams(
                run_on_pipe(input, settings, Feed::bytewise, all ? kAll : Request{}), one,
                input.substr(0, 4) + ", " + std::to_string(threads) + " threads");
        }
    }
    // The writer holds the pipe open until the run is over: a reading that waited for more
    // would never end. Nor where a number not yet ended is refused already, as one thread
    // refuses it.
    for (const char* held : {"3 1 2 3 ", "3 1 2 3 45", "2\n5 7\n1", "3 1 2 12x", "3 1 -x",
                             "2 1 +00123456789012345678901", "3 1 2 1-"}) {
        const auto write_held = [held](int fd) {
            EXPECT_EQ(write(fd, held, std::strlen(held)), static_cast<ssize_t>(std::strlen(held)));
        };
        expect_same_streams(run_on_held_pipe(write_held, stream_settings(2, 4)),
                            run(held, kReadBlock), held);
    }
    // A writer that pauses before the n-th value: the threads wait for it, and then answer.
    const auto write_paused = [](int fd) {
        EXPECT_EQ(write(fd, "3 1 2 ", 6), 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(write(fd, "3 ", 2), 2);
    };
    expect_same_streams(run_on_held_pipe(write_paused, stream_settings(2, 4)),
                        run("3 1 2 3 ", kReadBlock), "paused");
    // With no count, the most values (lowered to 3 here), and a token that comes while the
    // thread that reads waits for bytes, just before the reading settles: it is seen, and
    // refused. The thread that parsed the values joins them once the reading thread waits
    // and the token has been written.
    for (const char* after : {"4", " 4"}) {
        struct Meeting {
            int fd; // the pipe's end to write
            std::atomic<bool> waiting;
            std::atomic<const char*> bytes; // written once
            std::atomic<bool> written;
        } meeting{-1, {false}, {after}, {false}};
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        meeting.fd = ends[1];
        RunSettings settings = stream_settings(2, 4);
        settings.most_values = 3;
        settings.hooks.context = &meeting;
        settings.hooks.before_wait = [](void* context) {
            static_cast<Meeting*>(context)->waiting = true;
        };
        settings.hooks.before_join = [](void* context) {
            auto* m = static_cast<Meeting*>(context);
            for (int i = 0; i < 2000 && !m->waiting; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (const char* bytes = m->bytes.exchange(nullptr); bytes != nullptr) {
                const auto n = static_cast<ssize_t>(std::strlen(bytes));
                EXPECT_EQ(write(m->fd, bytes, std::strlen(bytes)), n);
                m->written = true;
            }
        };
        ASSERT_EQ(write(ends[1], "1 2 3 ", 6), 6);
        // The pipe ends well after the token: by then the thread that reads has seen the
        // reading settle while it waited, and a reading that lost the token meets the end.
        std::thread closer([&meeting] {
            for (int i = 0; i < 3000 && !meeting.written; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            close(meeting.fd);
        });
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = run_power_base_sum(ends[0], out, err, settings, kAll);
        closer.join();
        close(ends[0]);
        RunSettings one_thread = settings;
        one_thread.threaded = false;
        expect_same_streams({status, written_to(out), written_to(err), -1},
                            run_with(std::string("1 2 3 ") + after, one_thread, {}, nullptr, kAll),
                            std::string("late '") + after + "'");
        EXPECT_TRUE(meeting.waiting) << "the reading thread never waited";
    }
#else
    GTEST_SKIP() << "every input is read by one thread on Windows";
#endif
}

// Every slot taken: the first block parsed is not joined until a thread has found nothing to
// parse and no slot free, so the blocks after it fill every slot; then the run goes on as the
// one-thread reading does, counted and with no count.
TEST(PowerBaseSumThreads, APipeWhoseBlocksFillEverySlot)
{
#ifndef _WIN32
    struct Meeting {
        std::atomic<int> holding; // a word: riscv64 exchanges no smaller one in place
        std::atomic<bool> full;   // a thread found every slot taken while the first was held
    };
    const std::string values = seven_a_line(400);
    for (const bool all : {false, true}) {
        const std::string input = all ? values : "400 " + values;
        Meeting meeting{{0}, {false}};
        // Two threads: while one is held, the other waits only where no slot is free.
        RunSettings settings = stream_settings(2, 16);
        settings.hooks.context = &meeting;
        settings.hooks.before_join = [](void* context) {
            auto* m = static_cast<Meeting*>(context);
            if (m->holding.exchange(1) != 0)
                return;
            for (int i = 0; i < 3000 && !m->full; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        settings.hooks.before_idle = [](void* context) {
            auto* m = static_cast<Meeting*>(context);
            if (m->holding != 0)
                m->full = true;
        };
        const Outcome one = all ? run(input, kReadBlock, portable(), kAll) : run(input, kReadBlock);
        const char* shown = all ? "-a" : "counted";
        expect_same_streams(run_on_pipe(input, settings, Feed::first, all ? kAll : Request{}), one,
                            shown);
        EXPECT_TRUE(meeting.full) << shown << ": no thread found every slot taken";
    }
#else
    GTEST_SKIP() << "every input is read by one thread on Windows";
#endif
}

// With no count, the most values (a run setting, lowered here to the values' number and
// around it): that many answered, one more refused, on one thread, on a file's threads and on
// a pipe's, with the values ending at the end of input or followed by blanks or by a token
// (the token after the most is refused as one more value is).
TEST(PowerBaseSumThreads, TheMostValuesOnEveryPath)
{
    const std::string values = seven_a_line(3'000);
    for (const std::string& input : {values, values + "\n\n", values + "7", values + "x\n"}) {
        const bool token_after = input.find_first_not_of(" \n", values.size()) != std::string::npos;
        const Outcome all = run(input, kReadBlock, portable(), kAll);
        for (const std::int32_t most : {2'999, 3'000, 3'001}) {
            RunSettings one_thread;
            one_thread.threaded = false;
            one_thread.most_values = most;
            const Outcome one = run_with(input, one_thread, {}, nullptr, kAll);
            const bool more = most < 3'000 + (token_after ? 1 : 0); // a token after the most
            const std::string shown =
                input.substr(input.size() - 3) + ", most " + std::to_string(most);
            if (more) {
                EXPECT_EQ(one.status, 1) << shown;
                EXPECT_EQ(one.err, "power_base_sum: input holds more than " + std::to_string(most) +
                                       " values\n")
                    << shown;
            } else {
                expect_same_run(one, all, shown);
            }
            for (const int threads : {1, 2}) {
                RunSettings on_threads = one_thread;
                on_threads.threaded = true;
                on_threads.threads = threads;
                on_threads.chunk = 4'096;
                expect_same_run(run_with(input, on_threads, {}, nullptr, kAll), one,
                                shown + ", file, " + std::to_string(threads) + " threads");
#ifndef _WIN32
                RunSettings stream = stream_settings(threads, 512);
                stream.most_values = most;
                expect_same_streams(run_on_pipe(input, stream, Feed::first, kAll), one,
                                    shown + ", pipe, " + std::to_string(threads) + " threads");
#endif
            }
        }
    }
}

// A pipe read on threads with no count, where the reading settles at the most values (3 here)
// and what follows is not yet read: the threads' block ends the input with a read error; the
// rest comes after the settling (a token, or blanks and the end) or fails then; a number
// longer than a block ends at the most values. Each as one thread reads it.
TEST(PowerBaseSumThreads, APipeThatSettlesAtTheMostValuesInEveryCase)
{
#ifdef __linux__
    RunSettings settings = stream_settings(2, 4);
    settings.most_values = 3;
    RunSettings one_thread = settings;
    one_thread.threaded = false;
    const auto expect_one_thread = [&](const Outcome& o, const std::string& input,
                                       const std::string& shown) {
        expect_same_streams(o, run_with(input, one_thread, {}, nullptr, kAll), shown);
    };
    // The pipe fails just after the block that holds the values.
    const Captured failed = run_captured_on_pipe(
        [&](int in, std::FILE* out, std::FILE* err) {
            plan_read_fault({in, 1, ReadFault::fail_plain, 0});
            const int status = run_power_base_sum(in, out, err, settings, kAll);
            plan_read_fault({});
            return status;
        },
        "1 2 3 ", Feed::first);
    EXPECT_EQ(failed.err, "power_base_sum: read error: Input/output error\n");
    // The rest comes once the reading has settled and its threads are done.
    for (const char* rest : {" 4", "  ", ""}) {
        struct Later {
            int fd;
            std::atomic<bool> joined;
            bool fails;
        } later{-1, {false}, *rest == '\0'};
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        later.fd = ends[0];
        RunSettings held = settings;
        held.hooks.context = &later;
        held.hooks.before_join = [](void* context) {
            auto* l = static_cast<Later*>(context);
            if (l->fails && !l->joined)
                plan_read_fault({l->fd, 0, ReadFault::fail_plain, 0});
            l->joined = true;
        };
        ASSERT_EQ(write(ends[1], "1 2 3 ", 6), 6);
        std::thread writer([&later, &ends, rest] {
            while (!later.joined)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto n = static_cast<ssize_t>(std::strlen(rest));
            EXPECT_EQ(write(ends[1], rest, std::strlen(rest)), n);
            close(ends[1]);
        });
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = run_power_base_sum(ends[0], out, err, held, kAll);
        writer.join();
        plan_read_fault({});
        close(ends[0]);
        const Outcome o{status, written_to(out), written_to(err), -1};
        if (later.fails)
            EXPECT_EQ(o.err, "power_base_sum: read error: Input/output error\n");
        else
            expect_one_thread(o, std::string("1 2 3 ") + rest, std::string("rest '") + rest + "'");
    }
    // A token in the block after the one that settles, read before the reading settles: the
    // thread that parsed the values writes the token, and joins them once the reading thread
    // has read its block and waits for more.
    {
        struct Meeting {
            int fd;
            std::atomic<int> waits;
            std::atomic<int> written;    // a word: riscv64 exchanges no smaller one in place
            std::atomic<int> written_at; // the waits before the token was written
        } meeting{-1, {0}, {0}, {0}};
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        meeting.fd = ends[1];
        RunSettings held = settings;
        held.hooks.context = &meeting;
        held.hooks.before_wait = [](void* context) { ++static_cast<Meeting*>(context)->waits; };
        held.hooks.before_join = [](void* context) {
            auto* m = static_cast<Meeting*>(context);
            if (m->written.exchange(1) != 0)
                return;
            m->written_at = m->waits.load();
            EXPECT_EQ(write(m->fd, "4 ", 2), 2);
            for (int i = 0; i < 2000 && m->waits <= m->written_at; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            close(m->fd);
        };
        ASSERT_EQ(write(ends[1], "1 2 3 ", 6), 6);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = run_power_base_sum(ends[0], out, err, held, kAll);
        close(ends[0]);
        expect_one_thread({status, written_to(out), written_to(err), -1}, "1 2 3 4 ",
                          "a token in the next block");
        EXPECT_GT(meeting.waits, meeting.written_at) << "the token's block was not read";
    }
    // A number longer than a block: one thread reads on from it, to the most values.
    for (const char* tail : {"", " 4", "\n"}) {
        const std::string input = "1 2 " + std::string(70'000, '0') + "3" + tail;
        expect_one_thread(run_on_pipe(input, settings, Feed::thread, kAll), input,
                          std::string("long, then '") + tail + "'");
    }
#else
    GTEST_SKIP() << "the faults of reads are Linux's";
#endif
}

// A pipe is read on threads where its first read fills a whole block and there are cores for
// them (not where it is short, or ends in it); a token longer than a block hands the run to one
// thread from that block on; a pipe that breaks is refused with its read error, where the
// count does not end before it; and where there is no memory for the blocks, one thread
// reads: each as the one-thread reading gives it.
TEST(PowerBaseSumThreads, APipeOnThreadsInEveryCase)
{
#ifndef _WIN32
    const std::string values = seven_a_line(5'000);
    const std::string counted = "5000 " + values;
    const Outcome one = run(counted, kReadBlock);
    RunSettings cores; // as many threads as cores, where the first read fills its block
    cores.block = 16;
    for (const Feed feed : {Feed::first, Feed::bytewise})
        expect_same_streams(run_on_pipe(counted, cores, feed), one, "cores");
    cores.block = 1;
    expect_same_streams(run_on_pipe("5", cores, Feed::first), run("5", kReadBlock), "5");

    // Past the room of a block of 16 bytes (twice that, and the 64 KiB of a first read).
    const std::string zeros(70'000, '0'); // NOLINT(bugprone-string-constructor): meant long
    const std::string long_token = "3 1 " + zeros + "7 2 5\n";
    for (const int threads : {1, 2}) {
        const RunSettings settings = stream_settings(threads, 16);
        expect_same_streams(run_on_pipe(long_token, settings, Feed::thread),
                            run(long_token, kReadBlock), "long token");
        expect_same_streams(run_on_pipe(long_token.substr(2), settings, Feed::thread, kAll),
                            run(long_token.substr(2), kReadBlock, portable(), kAll),
                            "long token, all");
    }

#ifdef __linux__
    // Every read of the pipe in turn fails, and every one after it.
    const std::string beyond = "5001 " + values;
    const std::string early = "3 " + values;
    const Outcome answer = run(early, kReadBlock);
    const std::string broken = "power_base_sum: read error: Input/output error\n";
    for (long read = 1; read < 40; ++read) {
        for (const std::string* input : {&beyond, &early}) {
            const RunSettings settings = stream_settings(2, 512);
            const Captured c = run_captured_on_pipe(
                [&settings, read](int in, std::FILE* out, std::FILE* err) {
                    plan_read_fault({in, read, ReadFault::fail_plain, 0});
                    const int status = run_power_base_sum(in, out, err, settings);
                    plan_read_fault({});
                    return status;
                },
                *input, Feed::thread);
            const bool refused = c.status == 1 && c.out.empty() && c.err == broken;
            const bool answered =
                c.status == answer.status && c.out == answer.out && c.err == answer.err;
            EXPECT_TRUE(input == &beyond ? refused : refused || answered)
                << input->substr(0, 5) << ", read " << read << ": " << c.out << c.err;
            if (input == &early && read > 3) { // the count ends in the first block
                EXPECT_TRUE(answered) << "read " << read;
            }
        }
    }

    // No memory for the blocks: the address space ends 1 MiB past what the process holds.
    if (!kUnderAddressSanitizer) {
        const long held_kib = held_address_space_kib();
        ASSERT_GT(held_kib, 0);
        rlimit before{};
        // Blocks of 8 MiB: more than the C library takes from its heap rather than map.
        RunSettings settings = stream_settings(2, std::size_t{8} << 20);
        const std::string small = counted.substr(0, 20'000) + " ";
        const Outcome expected = run(small, kReadBlock);
        ASSERT_TRUE(limit_address_space(held_kib + 1024, &before));
        const Outcome o = run_on_pipe(small, settings, Feed::first);
        ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
        expect_same_streams(o, expected, "no memory");
    }
#endif
#else
    GTEST_SKIP() << "every input is read by one thread on Windows";
#endif
}

// A chunk is the size asked for, or the least that cuts the file into no more than the most
// chunks: around every multiple of the most, and at a file a little over 1 GiB in 1 MiB chunks.
TEST(ChunkBytes, CutsIntoNoMoreThanTheMostChunksAndNoLargerThanNeeded)
{
    const long long mib = 1 << 20;
    struct Case {
        std::size_t chunk;
        int most;
    };
    for (const Case c : {Case{1, 1}, Case{1, 4}, Case{7, 4}, Case{1'024, 5},
                         Case{std::size_t{1} << 20, kMostChunks}}) {
        const long long at = static_cast<long long>(c.chunk) * c.most;
        for (const long long bytes :
             {1LL, at - 1, at, at + 1, 2 * at - 1, 2 * at + 1, 1'024 * mib + 1, 1'025 * mib - 1}) {
            if (bytes < 1)
                continue;
            const long long size = chunk_bytes(bytes, c.chunk, c.most);
            const std::string shown = std::to_string(bytes) + " bytes, chunk " +
                                      std::to_string(c.chunk) + ", most " + std::to_string(c.most);
            EXPECT_GE(size, static_cast<long long>(c.chunk)) << shown;
            EXPECT_LE((bytes + size - 1) / size, c.most) << shown;
            if (size > static_cast<long long>(c.chunk)) { // one byte less would make too many
                EXPECT_GT((bytes + size - 2) / (size - 1), c.most) << shown;
            }
        }
    }
}

// A file cut into exactly the most chunks, one fewer and one more, read on threads, gives the
// one-thread run, counted and with -a.
TEST(PowerBaseSumThreads, AFileAtTheMostChunksIsReadWhole)
{
    const std::size_t chunk = 64;
    const int most = 4;
    for (const std::size_t bytes : {chunk * (most - 1), chunk * most, chunk * most + 1}) {
        // The bytes after the count: a blank, then values of three digits, blanks to the end.
        std::string values = " ";
        int count = 0;
        for (; values.size() + 4 <= bytes; ++count)
            values += std::to_string(100 + count % 900) + " ";
        values.append(bytes - values.size(), ' ');
        ASSERT_EQ(values.size(), bytes);
        const std::string counted = std::to_string(count) + values;
        for (const bool all : {false, true}) {
            const std::string& input = all ? values : counted;
            const Request request = all ? kAll : Request{};
            const Outcome one = run(input, kReadBlock, portable(), request);
            for (const int threads : {1, 3}) {
                RunSettings settings;
                settings.threads = threads;
                settings.chunk = chunk;
                settings.most_chunks = most;
                expect_same_run(run_with(input, settings, {}, nullptr, request), one,
                                std::to_string(bytes) + " bytes / " + (all ? "all / " : "") +
                                    std::to_string(threads) + " threads");
            }
        }
    }
}

// Many chunks: the answer, the offset just after the n-th value's blank, and a refusal whose
// value lies in the second chunk while the first is clean.
TEST(PowerBaseSumThreads, LongFilesAnswerAndRefuseAsOneThreadDoes)
{
    std::string values;
    for (int i = 0; i < 20'000; ++i)
        values += std::to_string((i * 7919) % 100'000) + (i % 5 == 0 ? "\n" : " ");
    std::string refused = values;
    refused[1'500] = 'x'; // inside the second of 1,024-byte chunks
    for (const std::string& input :
         {"20000\n" + values, "15000 " + values, "20000\n" + refused, "25000\n" + values}) {
        const Outcome one = run(input, kReadBlock);
        for (const int threads : {1, 2, 3}) {
            RunSettings settings;
            settings.threads = threads;
            settings.chunk = 1'024;
            expect_same_run(run_with(input, settings), one,
                            input.substr(0, 6) + " / " + std::to_string(threads) + " threads");
        }
    }
    // With no count: to the end, after a byte-order mark, or up to the refusal.
    for (const std::string& input : {values, "\xEF\xBB\xBF" + values, refused}) {
        const Outcome one = run(input, kReadBlock, portable(), kAll);
        for (const int threads : {1, 2, 3}) {
            RunSettings settings;
            settings.threads = threads;
            settings.chunk = 1'024;
            expect_same_run(run_with(input, settings, {}, nullptr, kAll), one,
                            input.substr(0, 6) + " / all / " + std::to_string(threads));
        }
    }
    // A value of more than 19 digits is refused within the read block that holds its 20th,
    // so that where the input is left depends on where the blocks lie: where the threads hand
    // the run to one thread, far past the count's block, that reading's blocks lie where they
    // would have.
    std::string too_long = values;
    too_long.insert(12'345, " 1" + std::string(5'000, '7') + " ");
    for (const std::size_t block : {std::size_t{97}, std::size_t{4'096}}) {
        const Outcome one = run("20000\n" + too_long, block);
        for (const int threads : {1, 2}) {
            RunSettings settings;
            settings.block = block;
            settings.threads = threads;
            settings.chunk = 1'024;
            expect_same_run(run_with("20000\n" + too_long, settings), one,
                            "too long / block " + std::to_string(block) + " / " +
                                std::to_string(threads) + " threads");
        }
    }
    EXPECT_EQ(run("\xEF\xBB\xBF" + values, kReadBlock, portable(), kAll).out,
              run("20000\n" + values, kReadBlock).out);
    const std::string refusal = run("20000\n" + refused, kReadBlock).err;
    EXPECT_EQ(refusal.rfind("power_base_sum: value ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" of 20000 is not a decimal integer\n"), std::string::npos) << refusal;
}

// A file read on threads whose count ends at a chunk's last value, with more blanks after it
// than one look back takes (4,096) before the chunk ends; a file with no blank after the
// count, which the threads leave to one thread whole; a value refused a few values after the
// n-th, in its chunk. Each as one thread reads it, the file left in the same place, and also where
// any one positioned read fails (then one thread reads the file as it is), or where the file turns
// blank after its count at any read (as it was, or as it became).
TEST(PowerBaseSumThreads, AChunksLastValueFarBeforeItsEndAndAFileWithNoBlank)
{
#ifdef __linux__
    std::string values;
    int count = 0;
    while (values.size() < 10'000) {
        values += std::to_string(count * 7919 % 100'003) + " ";
        ++count;
    }
    const std::string counted = "0" + std::to_string(count) + "\n"; // six bytes
    const std::string inputs[] = {
        counted + values + std::string(9'000, ' ') + "5 6 7\n",
        "1 " + std::string(20'000, '0') + "7",
        // Refused a few values after the n-th, in its chunk.
        "0" + std::to_string(count - 5) + "\n" + values + "x " + values + "\n",
    };
    RunSettings one_thread;
    one_thread.threaded = false;
    RunSettings settings;
    settings.threads = 1;
    settings.chunk = 16'384;
    for (const std::string& input : inputs) {
        const Outcome one = run_with(input, one_thread);
        long reads = 0;
        expect_same_run(run_with(input, settings, {}, &reads), one, input.substr(0, 6));
        // Every byte after the count turns blank at some read: as it was, or as it became.
        std::string blanked = input;
        std::fill(blanked.begin() + 6, blanked.end(), ' ');
        const Outcome became = run_with(blanked, one_thread);
        for (long read = 0; read < reads; ++read) {
            const std::string shown = input.substr(0, 6) + ", read " + std::to_string(read);
            expect_same_run(run_with(input, settings, {-1, read, ReadFault::fail, 0}), one,
                            shown + " fails");
            const Outcome o = run_with(input, settings, {-1, read, ReadFault::blank, 6});
            const auto same = [&o](const Outcome& other) {
                return o.status == other.status && o.out == other.out && o.err == other.err;
            };
            EXPECT_TRUE(same(one) || same(became)) << shown << " turns blank: " << o.out << o.err;
        }
    }
#else
    GTEST_SKIP() << "the faults of reads are Linux's";
#endif
}

// A file larger than the block that the count is read with: the threads start where the
// count ends, the part of the file that that block holds included. Counts that end inside the
// second chunk, at a chunk's last value, and in the first chunk past that block, and no count
// (-a), on 1 to 3 threads, as one thread reads them.
TEST(PowerBaseSumThreads, ACountThatEndsEarlyInAFileLargerThanABlock)
{
    std::string values;
    for (int i = 0; i < 60'000; ++i)
        values += std::to_string((i * 7919) % 1'000'000) + (i % 7 == 0 ? "\n" : " ");
    constexpr std::size_t kChunk = 1'024;
    // How many values begin before byte at of values.
    const auto values_before = [&values](std::size_t at) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < at; ++i) {
            const bool starts = i == 0 || is_blank(static_cast<unsigned char>(values[i - 1]));
            if (starts && !is_blank(static_cast<unsigned char>(values[i])))
                ++count;
        }
        return count;
    };
    // The first blank at or after byte at: where a chunk boundary moves to.
    const auto blank_from = [&values](std::size_t at) {
        while (!is_blank(static_cast<unsigned char>(values[at])))
            ++at;
        return at;
    };
    const std::size_t counts[] = {
        values_before(kChunk + kChunk / 2),             // inside the second chunk
        values_before(blank_from(3 * kChunk)),          // the third chunk's last value
        values_before(kReadBlock + kChunk / 2),         // the first chunk past the block
        values_before(blank_from(kReadBlock + kChunk)), // that chunk's last value
    };
    for (const std::size_t count : counts) {
        char number[8];
        std::snprintf(number, sizeof number, "%05zu\n", count);
        const std::string input = number + values + "tail";
        const Outcome one = run(input, kReadBlock);
        EXPECT_EQ(one.status, 0) << count;
        for (const int threads : {1, 2, 3}) {
            RunSettings settings;
            settings.threads = threads;
            settings.chunk = kChunk;
            expect_same_run(run_with(input, settings), one,
                            std::to_string(count) + " values, " + std::to_string(threads) +
                                " threads");
        }
    }
    const Outcome one = run(values, kReadBlock, portable(), kAll);
    EXPECT_EQ(one.status, 0);
    for (const int threads : {1, 2, 3}) {
        RunSettings settings;
        settings.threads = threads;
        settings.chunk = kChunk;
        expect_same_run(run_with(values, settings, {}, nullptr, kAll), one,
                        "all, " + std::to_string(threads) + " threads");
    }
}

// Where there is no memory for the threads' buffers (64 of 64 KiB, and the address space
// ends 1 MiB past what the process holds), the one-thread reading reads the whole file: its run.
TEST(PowerBaseSumThreads, AFileWithoutMemoryForTheThreadsBuffersIsReadByOneThread)
{
#if defined(__linux__) && defined(__x86_64__) // no emulator's address space to share
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit";
    const std::string input = "3000 " + seven_a_line(3'000);
    const Outcome one = run(input, kReadBlock);
    RunSettings settings;
    settings.threads = platform::kMostThreads;
    settings.chunk = 64;
    const long held_kib = held_address_space_kib();
    ASSERT_GT(held_kib, 0);
    rlimit before{};
    ASSERT_TRUE(limit_address_space(held_kib + 1024, &before));
    void* probe = std::malloc(platform::kMostThreads * sizeof(InputBuffer));
    if (probe != nullptr) { // the heaps that earlier tests' threads reserved still have room
        ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
        std::free(probe);
        GTEST_SKIP() << "no limit takes the buffers' memory after other tests in this process: "
                        "run it alone, as ctest does";
    }
    long reads = 0;
    const Outcome o = run_with(input, settings, {}, &reads);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    expect_same_run(o, one, "no memory for the buffers");
    // Where the threads would stop was looked for, and then no chunk was read.
    EXPECT_GE(reads, 1);
    EXPECT_LT(reads, 10);
#else
    GTEST_SKIP() << "an address-space limit on Linux x86-64";
#endif
}

// A number that crosses many chunks, read once by the chunk where it begins (the chunks it
// crosses hold no blank and read nothing): before the n-th value, as the n-th, after it, as
// the last bytes of the file (a blank-less tail), and refused; with a count and without.
TEST(PowerBaseSumThreads, ANumberThatCrossesManyChunks)
{
    const std::string zeros(5'000, '0');
    const std::string tail(5'000, 'x');
    const std::string inputs[] = {
        "3 5 " + zeros + "7 9\n",
        "2 5 " + zeros + "7 9\n",
        "1 5 " + zeros + "7 9",
        "2 5 7 " + tail,
        "3 5 7 " + tail,
        "2 5 -" + zeros + "9 4",
        "2 5 " + zeros + zeros + "1",
    };
    for (const std::string& input : inputs) {
        const std::string shown = input.substr(0, 8) + "… (" + std::to_string(input.size()) + ")";
        const Outcome one = run(input, kReadBlock);
        const Outcome all = run(input, kReadBlock, portable(), kAll);
        for (const int threads : {1, 2, 3}) {
            RunSettings settings;
            settings.threads = threads;
            settings.chunk = 64;
            expect_same_run(run_with(input, settings), one, shown);
            expect_same_run(run_with(input, settings, {}, nullptr, kAll), all, shown + ", all");
        }
    }
}

// A file that shrinks or grows while threads read it: no crash, and the run of the file as it
// was or as it became, or a refusal in one line. (Positioned reads of a shorter file give
// fewer bytes; a mapping would have raised SIGBUS.)
TEST(PowerBaseSumThreads, AFileThatChangesWhileReadIsNoCrash)
{
#ifdef __linux__
    std::string values = "3000000\n";
    for (int i = 0; i < 3'000'000; ++i)
        values += "1234567 ";
    for (const bool shrink : {true, false}) {
        const int fd = file_in_memory(values);
        std::thread change([fd, shrink, &values] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (shrink)
                EXPECT_EQ(ftruncate(fd, 4'000'000), 0);
            else
                EXPECT_EQ(
                    pwrite(fd, values.data(), values.size(), static_cast<off_t>(values.size())),
                    static_cast<ssize_t>(values.size()));
        });
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        RunSettings settings;
        settings.threads = 2;
        settings.chunk = 65'536;
        const int status = run_power_base_sum(fd, out, err, settings);
        change.join();
        const Captured c{status, written_to(out), written_to(err)};
        const Outcome was = run(values, kReadBlock);
        const Outcome became =
            run(shrink ? values.substr(0, 4'000'000) : values + values, kReadBlock);
        EXPECT_TRUE(ran_as_it_was_or_became(c, {was.status, was.out, was.err},
                                            {became.status, became.out, became.err},
                                            "power_base_sum"))
            << (shrink ? "shrunk: " : "grown: ") << c.out << c.err;
        close(fd);
    }
#else
    GTEST_SKIP() << "memfd_create is Linux's";
#endif
}

#ifdef __linux__
// What AFileThatChangesAtAnyReadIsReadAsItWasOrAsItBecame checks, on one input.
void expect_runs_as_it_was_or_became(const std::string& input, const Request& request)
{
    const auto middle = static_cast<long long>(input.size() * 3 / 4);
    RunSettings settings;
    settings.threads = 1;
    settings.chunk = 16'384;
    const auto run_one = [&request](const std::string& text, std::size_t block) {
        return run(text, block, portable(), request);
    };
    long reads = 0;
    const Outcome clean = run_with(input, settings, {}, &reads, request);
    const Outcome as_it_was = run_one(input, kReadBlock);
    expect_same_run(clean, as_it_was, "no fault");
    ASSERT_GT(reads, 8);

    std::string blanked = input;
    std::fill(blanked.begin() + middle, blanked.end(), ' ');
    const char* const appended = "45 7 8"; // the last number goes on
    const std::pair<ReadFault, std::string> faults[] = {
        {ReadFault::cut, input.substr(0, static_cast<std::size_t>(middle))},
        {ReadFault::blank, blanked},
        {ReadFault::append, input + appended},
        {ReadFault::fail, input},
    };
    const auto same = [](const Outcome& a, const Outcome& b) {
        return a.status == b.status && a.out == b.out && a.err == b.err && a.offset == b.offset;
    };
    // The chunks' ends: the first blank at or after each chunk's start but the first.
    std::vector<std::size_t> ends;
    const std::size_t from = request.all ? 0 : input.find_first_of(" \n") + 1; // after the count
    for (std::size_t at = from + settings.chunk; at < input.size(); at += settings.chunk)
        ends.push_back(std::min(input.find_first_of(" \n", at), input.size()));
    for (const auto& [fault, became] : faults) {
        const Outcome as_it_became = run_one(became, kReadBlock);
        // The one-thread reading goes on after the chunks joined, in the file as it is then.
        std::vector<Outcome> went_on(ends.size());
        const std::string& now_file = became; // a lambda takes no structured binding
        std::transform(ends.begin(), ends.end(), went_on.begin(), [&](std::size_t end) {
            return run_one(input.substr(0, end) + now_file.substr(std::min(end, now_file.size())),
                           kReadBlock);
        });
        int seen_became = 0;
        for (long read = 0; read < reads; ++read) {
            const Outcome o =
                run_with(input, settings, {-1, read, fault, middle, appended}, nullptr, request);
            const bool was = same(o, as_it_was);
            const bool now = same(o, as_it_became);
            const bool after_a_chunk = std::any_of(went_on.begin(), went_on.end(),
                                                   [&](const Outcome& w) { return same(o, w); });
            EXPECT_TRUE(was || now || after_a_chunk)
                << input.substr(0, 5) << ", fault " << static_cast<int>(fault) << " at read "
                << read << ": " << o.out << o.err;
            seen_became += now ? 1 : 0;
        }
        EXPECT_GT(seen_became, 0) << input.substr(0, 5) << ", fault " << static_cast<int>(fault);
    }
}
#endif

// A file that is cut short, turns blank from its middle on, grows at its end (its last number
// goes on: a writer not done yet), or fails to read, at each of the positioned reads of a
// threaded run in turn (one thread, so that the reads come in one order):
// every run is the one-thread reading of the file as it was, or as it became, or as it was up
// to a chunk's end and became after it (the one-thread reading goes on after the chunks that
// were joined; a file that fails to read on threads is read by one thread as it was), and the
// file as it became occurs: never a number cut where the file ended. The values end with the
// file; the count takes them all, or ends inside a chunk, or there is none.
TEST(PowerBaseSumThreads, AFileThatChangesAtAnyReadIsReadAsItWasOrAsItBecame)
{
#ifdef __linux__
    // Past the first read of the count's reader (64 KiB), which the one-thread reading keeps.
    std::string values;
    for (int i = 0; i < 25'000; ++i)
        values += std::to_string((i * 7919) % 100'000) + (i % 9 == 8 ? "\n" : " ");
    values.pop_back();
    for (const char* count : {"25000\n", "20000\n"}) {
        expect_runs_as_it_was_or_became(count + values, {});
    }
    expect_runs_as_it_was_or_became(values, kAll);
#else
    GTEST_SKIP() << "memfd_create is Linux's";
#endif
}

} // namespace
