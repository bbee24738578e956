// power_base_sum on arbitrary bytes, read in blocks of a size that the input picks: the answer
// or a refusal, never anything else; the input left just after the last character used; for
// up to 64 values, the sum and the non-power count against the exact integer reference; and
// every reader path that the build and the processor have, and the reading on threads (of a
// file, and of a pipe), give the same run as the exact reader alone. The bytes read with no count
// (-a), on one thread and on threads, give the run of the same bytes with the count of their values
// put before them.
#include "input.h"
#include "power_base_sum.h"
#include "power_reference.h"
#include "run_captured.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

enum class Token { number, end, malformed, out_of_range };

// Reads the next integer of text at *at with the C library's strtoll. A number is a whole
// token: the end of text or a blank must follow it, and that blank is used up with it.
Token next_number(const std::string& text, std::size_t* at, long long* value)
{
    while (*at < text.size() && is_blank(static_cast<unsigned char>(text[*at])))
        ++*at;
    if (*at == text.size())
        return Token::end;
    const char* begin = text.c_str() + *at;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoll(begin, &end, 10);
    if (end == begin)
        return Token::malformed;
    *at += static_cast<std::size_t>(end - begin);
    if (errno == ERANGE)
        return Token::out_of_range;
    if (*at == text.size())
        return Token::number;
    if (!is_blank(static_cast<unsigned char>(text[*at])))
        return Token::malformed;
    ++*at;
    return Token::number;
}

// The input with text put before its first token: after a byte-order mark that begins it.
std::string put_before(const std::string& input, const std::string& text)
{
    std::size_t mark = 0;
    if (input.rfind("\xEF\xBB\xBF", 0) == 0)
        mark = 3;
    else if (input.rfind("\xFF\xFE", 0) == 0 || input.rfind("\xFE\xFF", 0) == 0)
        mark = 2;
    return input.substr(0, mark) + text + input.substr(mark);
}

// A run on text, as a regular file.
Captured run_text(const std::string& text, const RunSettings& settings, const Request& request)
{
    return run_captured(
        [&settings, &request](std::FILE* in, std::FILE* out, std::FILE* err) {
            return run_power_base_sum(fileno(in), out, err, settings, request);
        },
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Without a count: the same on threads as on one thread, and the run of the counted form.
void check_all_values(const std::string& text, const RunSettings& one_thread,
                      const RunSettings& threads)
{
    const Request all{true, nullptr, 0};
    const Captured c = run_text(text, one_thread, all);
    const Captured threaded = run_text(text, threads, all);
    FUZZ_CHECK(threaded.status == c.status && threaded.out == c.out && threaded.err == c.err);
    // The largest count reads every value up to the end, or up to the one refused.
    const std::string most = std::to_string(kMostValues);
    const Captured counted = run_text(put_before(text, most + " "), one_thread, {});
    const std::string ends = "power_base_sum: input ends after ";
    if (counted.status == 1 && counted.err.rfind(ends, 0) == 0) {
        const std::string values =
            counted.err.substr(ends.size(), counted.err.find(' ', ends.size()) - ends.size());
        const Captured exact = run_text(put_before(text, values + " "), one_thread, {});
        FUZZ_CHECK(exact.status == c.status && exact.out == c.out && exact.err == c.err);
        return;
    }
    std::string refusal = counted.err;
    const std::size_t of = refusal.find(" of " + most);
    if (of != std::string::npos)
        refusal.erase(of, 4 + most.size());
    FUZZ_CHECK(c.status == 1 && c.out.empty() && c.err == refusal);
}

#ifndef _WIN32
// A file holding bytes, its name in name (room for it).
void write_file(char* name, const std::string& bytes)
{
    const int fd = mkstemp(name);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// The refusal line with the "FILE:LINE: " that a run over FILEs puts before its reason taken
// out, where it names one of the files.
std::string without_place(const std::string& line, const char* const names[2])
{
    for (int i = 0; i < 2; ++i) {
        const std::string prefix = std::string("power_base_sum: ") + names[i] + ":";
        if (line.rfind(prefix, 0) != 0)
            continue;
        const std::size_t digits = line.find_first_not_of("0123456789", prefix.size());
        if (digits != std::string::npos && digits > prefix.size() &&
            line.compare(digits, 2, ": ") == 0)
            return "power_base_sum: " + line.substr(digits + 2);
    }
    return line;
}

// Two FILEs, cut where the input says: the run of their bytes with a blank between them, and
// a UTF-8 mark that begins the second skipped as one that begins the input is; a refusal in
// either names it and its line, and says the rest as that run says it.
void check_two_files(const std::string& text, std::size_t cut, const RunSettings& one_thread)
{
    const std::string first = text.substr(0, cut);
    std::string second = text.substr(cut);
    const auto utf16 = [](const std::string& bytes) {
        return bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0;
    };
    if (utf16(first) || utf16(second))
        return; // refused by the file's name
    const std::size_t mark = second.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    char names[2][32] = {"/tmp/power_base_sum_fuzz_XXXXXX", "/tmp/power_base_sum_fuzz_XXXXXX"};
    write_file(names[0], first);
    write_file(names[1], second);
    char* files[] = {names[0], names[1]};
    const char* const shown[] = {names[0], names[1]};
    for (const bool all : {false, true}) {
        const Captured joined =
            run_text(first + "\n" + second.substr(mark), one_thread, {all, nullptr, 0});
        const std::uint8_t no_input = 0;
        const Captured c = run_captured(
            [&](std::FILE* in, std::FILE* out, std::FILE* err) {
                return run_power_base_sum(fileno(in), out, err, one_thread, {all, files, 2});
            },
            &no_input, 0);
        FUZZ_CHECK(c.status == joined.status && c.out == joined.out);
        FUZZ_CHECK(without_place(c.err, shown) == joined.err);
    }
    unlink(names[0]);
    unlink(names[1]);
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto powers = perfect_powers();
    // Short blocks cut tokens at every place; a third of the inputs take whole blocks.
    const std::size_t block = size % 3 == 0 ? kReadBlock : 1 + size % 61;
    long offset = -1;
    auto run_on = [&](const RunSettings& settings, long* left_at) {
        return run_captured(
            [&settings](std::FILE* in, std::FILE* out, std::FILE* err) {
                return run_power_base_sum(fileno(in), out, err, settings);
            },
            data, size, left_at);
    };
    RunSettings one_thread;
    one_thread.path = &reader_paths().back(); // the portable path
    one_thread.block = block;
    one_thread.threaded = false;
    const Captured c = run_on(one_thread, &offset);
    // Every other path, and the reading on threads in small chunks, give the same run.
    std::vector<RunSettings> others;
    for (const ReaderPath& path : reader_paths().first(reader_paths().size() - 1)) {
        if (platform::has_all(platform::processor_features(), path.needs)) {
            others.push_back(one_thread);
            others.back().path = &path;
        }
    }
    RunSettings threads;
    threads.block = block; // a refusal's offset lies on the grid of the blocks
    threads.threads = 2;
    threads.chunk = 1 + size % 29;
    threads.most_chunks = 1 + static_cast<int>(size % 7); // so that chunks grow at times
    others.push_back(threads);
    for (const RunSettings& settings : others) {
        long other_offset = -1;
        const Captured other = run_on(settings, &other_offset);
        FUZZ_CHECK(other.status == c.status && other.out == c.out && other.err == c.err);
        FUZZ_CHECK(other_offset == offset);
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
#ifndef _WIN32
    // A pipe read on threads in small blocks gives the same streams, counted and with no count.
    RunSettings stream = threads;
    stream.chunk = 1 + size % 23;
    const auto on_pipe = [&text, &stream](const Request& request) {
        return run_captured_on_pipe(
            [&stream, &request](int in, std::FILE* out, std::FILE* err) {
                return run_power_base_sum(in, out, err, stream, request);
            },
            text);
    };
    const Captured piped = on_pipe({});
    FUZZ_CHECK(piped.status == c.status && piped.out == c.out && piped.err == c.err);
    const Captured all_one = run_text(text, one_thread, {true, nullptr, 0});
    const Captured all_piped = on_pipe({true, nullptr, 0});
    FUZZ_CHECK(all_piped.status == all_one.status && all_piped.out == all_one.out &&
               all_piped.err == all_one.err);
#endif
    check_all_values(text, one_thread, threads);
#ifndef _WIN32
    check_two_files(text, size == 0 ? 0 : data[0] % (size + 1), one_thread);
#endif
    // After a UTF-8 byte-order mark; a UTF-16 one is refused.
    if (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0) {
        FUZZ_CHECK(is_refusal(c, "power_base_sum"));
        return 0;
    }
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    long long n = 0;
    const Token count = next_number(text, &at, &n);
    if (count != Token::number || n < INT_MIN || n > INT_MAX) {
        FUZZ_CHECK(is_refusal(c, "power_base_sum"));
        return 0;
    }
    long long sum = 0;
    long long counted = 0;
    for (long long i = 0; i < n; ++i) {
        long long v = 0;
        const Token t = next_number(text, &at, &v);
        if (t != Token::number) {
            FUZZ_CHECK(is_refusal(c, "power_base_sum"));
            return 0;
        }
        if (n <= 64) {
            const Expected e = reference_power_base(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(v)), powers);
            sum += e.result;
            counted += e.counted ? 1 : 0;
        }
    }
    FUZZ_CHECK(c.status == 0);
    FUZZ_CHECK(offset == static_cast<long>(at));
    if (n <= 64) {
        FUZZ_CHECK(c.out == std::to_string(sum) + "\n");
        FUZZ_CHECK(c.err == std::to_string(counted) + " nonpowers\n");
    }
    return 0;
}
