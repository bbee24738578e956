// The layer that both programs share: their input, read in blocks from a descriptor, from
// files or from text, and the check of an output stream at exit.
#include "all_bytes.h"
#include "input.h"
#include "output.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Text is read as a file holding it would be: every byte, then the end, NUL bytes included,
// also past one block; a Ctrl-Z ends it where the platform says so.
TEST(Input, TextGivesItsBytesAndThenTheEnd)
{
    const std::string long_text(kReadBlock + 5, 'x');
    const std::string with_nul = std::string("1F") + '\0' + " 3";
    for (const std::string& text : {std::string(), std::string("1F 3"), with_nul, long_text}) {
        InputBuffer buffer;
        Input in = input_from_text(text.data(), text.size(), &buffer);
        EXPECT_EQ(all_bytes(&in), text) << text.size() << " bytes";
        EXPECT_EQ(peek(&in), EOF);
        EXPECT_EQ(in.error, 0);
    }
    const std::string ctrl_z = "1F 3\x1A 5";
    InputBuffer buffer;
    Input in = input_from_text(ctrl_z.data(), ctrl_z.size(), &buffer);
    EXPECT_EQ(all_bytes(&in), platform::kCtrlZEndsInput ? "1F 3" : ctrl_z);
}

TEST(Input, SkipBlanksStopsAtTheFirstOtherByteOrTheEnd)
{
    const std::string text = " \t\n\v\f\r7 \x01";
    InputBuffer buffer;
    Input in = input_from_text(text.data(), text.size(), &buffer);
    EXPECT_EQ(skip_blanks(&in), '7');
    ++in.at;
    EXPECT_EQ(skip_blanks(&in), 1);
    ++in.at;
    EXPECT_EQ(skip_blanks(&in), EOF);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(is_blank(c), c == ' ' || (c >= '\t' && c <= '\r')) << c;
}

// A stream on the new file name whose one write failed (it was opened for reading): stdio's
// error flag is set, and nothing is left to write.
std::FILE* stream_after_a_failed_write(const char* name)
{
    std::FILE* created = std::fopen(name, "w");
    if (created == nullptr)
        return nullptr;
    std::fclose(created);
    std::FILE* read_only = std::fopen(name, "r");
    if (read_only != nullptr && std::fputc('x', read_only) != EOF)
        ADD_FAILURE() << "a write to a stream opened for reading succeeded";
    return read_only;
}

// A write that failed earlier leaves stdio's error flag and no reason of its own; errno may
// since hold anything. The failure is reported without a reason rather than with a stale one.
TEST(CloseStream, AnEarlierWriteErrorHasNoStaleReason)
{
    const char* name = "common_test_read_only.txt";
    std::FILE* read_only = stream_after_a_failed_write(name);
    ASSERT_NE(read_only, nullptr);
    EXPECT_NE(std::ferror(read_only), 0);
    errno = ENOENT; // what some later call left
    EXPECT_EQ(close_stream(read_only), kReasonUnknown);
    std::remove(name);
}

// A stream whose descriptor was closed under it, after a write already failed there: the
// close's own failure is the reason (a closed stream that nothing was meant for is none).
TEST(CloseStream, AClosedDescriptorAfterAFailedWriteIsAFailure)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX descriptors";
#else
    std::FILE* stream = std::fopen("/dev/null", "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fputc('x', stream), EOF); // a write to a stream opened for reading
    close(fileno(stream));
    EXPECT_EQ(close_stream(stream), EBADF);
#endif
}

// A close that fails for a reason of its own, as a file system may report a lost write only
// there: that reason, though everything was flushed.
TEST(CloseStream, AFailedCloseIsAFailureWithItsReason)
{
#ifdef __GLIBC__
    cookie_io_functions_t io{};
    io.write = [](void*, const char*, std::size_t size) { return static_cast<ssize_t>(size); };
    io.close = [](void*) {
        errno = EIO;
        return -1;
    };
    std::FILE* stream = fopencookie(nullptr, "w", io);
    ASSERT_NE(stream, nullptr);
    EXPECT_GE(std::fputs("10\n", stream), 0);
    EXPECT_EQ(close_stream(stream), EIO);
#else
    GTEST_SKIP() << "a stream with a close of its own is the GNU C library's";
#endif
}

// At exit: an output whose write failed before, with no reason left, gets the line without
// one, and the status 1; standard error, written, is no failure.
TEST(Finish, AnEarlierWriteErrorWithoutReasonIsTold)
{
    const char* name = "common_test_finish.txt";
    std::FILE* out = stream_after_a_failed_write(name);
    ASSERT_NE(out, nullptr);
    const char* err_name = "common_test_finish_err.txt";
    std::FILE* err = std::fopen(err_name, "w");
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(finish("prog", 0, out, err), 1);
    std::FILE* back = std::fopen(err_name, "r");
    ASSERT_NE(back, nullptr);
    char line[64] = {};
    EXPECT_NE(std::fgets(line, sizeof line, back), nullptr);
    EXPECT_STREQ(line, "prog: write error\n");
    std::fclose(back);
    std::remove(name);
    std::remove(err_name);
}

TEST(CloseStream, AWrittenStreamClosesCleanly)
{
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    EXPECT_GE(std::fputs("10\n", stream), 0);
    EXPECT_EQ(close_stream(stream), 0);
}

} // namespace

// The processor's sets as the run asks for them, against the compiler's own answers.
TEST(ProcessorFeatures, AreTheSetsThatTheCompilerSeesOnThisProcessor)
{
    platform::Features expected = 0;
#if defined(__x86_64__)
    __builtin_cpu_init();
    const auto set_if = [](int has, platform::Features set) { return has != 0 ? set : 0u; };
    expected = set_if(__builtin_cpu_supports("avx2"), platform::kAvx2) |
               set_if(__builtin_cpu_supports("bmi"), platform::kBmi1) |
               set_if(__builtin_cpu_supports("bmi2"), platform::kBmi2) |
               set_if(__builtin_cpu_supports("avx512f"), platform::kAvx512f) |
               set_if(__builtin_cpu_supports("avx512bw"), platform::kAvx512bw) |
               set_if(__builtin_cpu_supports("avx512vl"), platform::kAvx512vl) |
               set_if(__builtin_cpu_supports("avx512vbmi"), platform::kAvx512vbmi) |
               set_if(__builtin_cpu_supports("avx512vbmi2"), platform::kAvx512vbmi2) |
               set_if(__builtin_cpu_supports("popcnt"), platform::kPopcnt);
#endif
    EXPECT_EQ(platform::processor_features(), expected);
}
