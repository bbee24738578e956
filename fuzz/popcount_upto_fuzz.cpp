// popcount_upto on arbitrary bytes: the answer or a refusal, never anything else; for numbers
// of at most four digits, the count itself, against a direct count; and for every number the
// two walks (the tables' and the digits'), the sum of terms and the blocks (every kernel)
// against each other;
// quiet, the same run without the line.
#include "blocks.h"
#include "digits.h"
#include "input.h"
#include "kernels.h"
#include "popcount_upto.h"
#include "run_captured.h"
#include "terms.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace {

bool blank(char c)
{
    return is_blank(static_cast<unsigned char>(c));
}

int run_on_stdin(std::FILE* in, std::FILE* out, std::FILE* err)
{
    return run_popcount_upto(fileno(in), out, err);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Captured c = run_captured(run_on_stdin, data, size);
    const Captured quiet =
        run_captured([](std::FILE* in, std::FILE* out,
                        std::FILE* err) { return run_popcount_upto(fileno(in), out, err, true); },
                     data, size);
    FUZZ_CHECK(quiet.status == c.status && quiet.out == c.out);
    FUZZ_CHECK(quiet.err == (c.status == 0 ? "" : c.err));

    // What the input holds, found here independently of the program's reader: after a UTF-8
    // byte-order mark; a UTF-16 one is refused.
    const std::string head(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 3));
    if (head.rfind("\xFF\xFE", 0) == 0 || head.rfind("\xFE\xFF", 0) == 0) {
        FUZZ_CHECK(is_refusal(c, "popcount_upto"));
        return 0;
    }
    std::size_t i = head == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < size && blank(static_cast<char>(data[i])))
        ++i;
    const std::size_t token_begin = i;
    while (i < size && !blank(static_cast<char>(data[i])))
        ++i;
    const std::size_t token_size = i - token_begin;
    std::size_t digits = 0;
    while (digits < token_size && data[token_begin + digits] != 0)
        ++digits;
    while (i < size && blank(static_cast<char>(data[i])))
        ++i;
    const std::string rest(reinterpret_cast<const char*>(data) + i, size - i);
    char* end = nullptr;
    errno = 0;
    const long long k = std::strtoll(rest.c_str(), &end, 10);
    // Beyond 64 bits k saturates and still is a number; it must be a whole token.
    const auto k_end = static_cast<std::size_t>(end - rest.c_str());
    const bool k_is_number =
        k_end != 0 && (k_end == rest.size() || (rest[k_end] != '\0' && blank(rest[k_end])));

    const bool well_formed = token_size > 0 && token_size <= kInputCapacity - 1 &&
                             digits <= kMaxHexDigits && k_is_number;
    if (!well_formed) {
        FUZZ_CHECK(is_refusal(c, "popcount_upto"));
        return 0;
    }
    FUZZ_CHECK(c.status == 0);
    // Standard error: the digit string, '=', then four bits for each digit.
    const std::string typed(reinterpret_cast<const char*>(data) + token_begin, digits);
    FUZZ_CHECK(c.err.size() == digits + 1 + 4 * digits + 1);
    FUZZ_CHECK(c.err.compare(0, digits, typed) == 0 && c.err[digits] == '=');
    FUZZ_CHECK(c.err.back() == '\n');
    const std::string bit_text = c.err.substr(digits + 1, 4 * digits);
    FUZZ_CHECK(bit_text.find_first_not_of("01") == std::string::npos);
    // Standard output: a residue in decimal.
    FUZZ_CHECK(!c.out.empty() && c.out.back() == '\n');
    const long long count = std::strtoll(c.out.c_str(), &end, 10);
    FUZZ_CHECK(*end == '\n' && count >= 0 && count < 998'244'353);
    FUZZ_CHECK(std::to_string(count) + "\n" == c.out);

    if (digits <= 4) {
        const unsigned n =
            bit_text.empty() ? 0u : static_cast<unsigned>(std::stoul(bit_text, nullptr, 2));
        long long want = 0;
        for (unsigned x = 0; x <= n; ++x)
            want += std::popcount(x) == k ? 1 : 0;
        FUZZ_CHECK(count == want);
    }
    // The program took one walk; the other must agree with it.
    const char* digit_text = reinterpret_cast<const char*>(data) + token_begin;
    const auto ones = static_cast<std::int64_t>(std::count(bit_text.begin(), bit_text.end(), '1'));
    FUZZ_CHECK(count_popcount_upto_digits(digit_text, static_cast<int>(digits), ones, k) == count);
    if (digits <= kStaticHexDigits)
        FUZZ_CHECK(count_popcount_upto(bit_text.data(), 4 * static_cast<int>(digits), k) == count);
    // The sum of terms, where it costs little.
    const auto n = 4 * static_cast<std::int64_t>(digits);
    if (k < 0 || k > n || terms_cost(n, k, ones, n - ones) <= 64 * n + 64)
        FUZZ_CHECK(count_popcount_upto_terms(digit_text, static_cast<int>(digits), ones, k) ==
                   count);
    // And the blocks, with every kernel, on one and two threads.
    std::string scratch(4 * digits + 1, '\0');
    FUZZ_CHECK(choose_kernels(platform::processor_features())
                   .to_bits(digit_text, static_cast<int>(digits), scratch.data()) == ones);
    FUZZ_CHECK(scratch.compare(0, bit_text.size(), bit_text) == 0);
    BlockKernel kernels[kMostKernels];
    const int kernel_count = block_kernels_for(platform::processor_features(), kernels);
    for (int kernel = 0; kernel < kernel_count; ++kernel) {
        for (const int threads : {1, 2})
            FUZZ_CHECK(count_popcount_upto_blocks(digit_text, static_cast<int>(digits), k,
                                                  kernels[kernel], threads) == count);
    }

    // The same two tokens as operands give the same run.
    if (digits == token_size) {
        const std::string number(typed);
        const std::string count_text = rest.substr(0, k_end);
        const Captured operands = run_captured(
            [&](std::FILE*, std::FILE* out, std::FILE* err) {
                return run_popcount_upto_operands(number.c_str(), count_text.c_str(), out, err);
            },
            data, 0);
        FUZZ_CHECK(operands.status == c.status && operands.out == c.out && operands.err == c.err);
    }
    return 0;
}
