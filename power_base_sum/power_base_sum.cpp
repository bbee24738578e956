#include "power_base_sum.h"

#include "platform.h"
#include "power_base.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// The reader's own buffer: one block of input, then a NUL that ends every scan of digits or
// blanks at the end of the data, so that only a byte that stops a scan needs a look at the
// end; and room for a word to be read at any byte of the data (bytes after the NUL are
// never used, and a word that holds the NUL is not all digits).
constexpr std::size_t kWord = 8;
char buffer[kReadBlock + kWord];

struct Input {
    int fd;
    std::size_t block;
    const char* at;       // the next byte to use
    const char* end;      // just after the last byte of data; *end is the NUL, and 7 bytes follow
    const char* read_end; // just after the last byte read: end, unless a byte ended the input
    bool ended;           // the end of input was met; it is not read again
    int error;            // errno of a read that failed, or 0
};

// Reads the next block. False at the end of input or on a read error (in->error is set). An
// interrupted read is retried, and an input opened non-blocking that has no data yet is
// waited for, so that such an input gives the answer that a pipe would.
bool refill(Input* in)
{
    while (!in->ended && in->error == 0) {
        const long n = platform::read_bytes(in->fd, buffer, in->block);
        if (n > 0) {
            in->at = buffer;
            in->read_end = buffer + n;
            in->end = in->read_end;
            if (platform::kCtrlZEndsInput) {
                const void* stop =
                    std::memchr(buffer, platform::kCtrlZ, static_cast<std::size_t>(n));
                if (stop != nullptr) {
                    in->end = static_cast<const char*>(stop);
                    in->ended = true;
                }
            }
            buffer[in->end - buffer] = '\0';
            return in->end != buffer;
        }
        if (n == 0)
            in->ended = true;
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            platform::wait_until_readable(in->fd);
        else if (errno != EINTR)
            in->error = errno;
    }
    return false;
}

// The byte at the reading position, or EOF when the input is used up or failed.
int peek(Input* in)
{
    if (in->at == in->end && !refill(in))
        return EOF;
    return static_cast<unsigned char>(*in->at);
}

// The blanks of formatted input: space, \t, \n, \v, \f, \r.
bool is_blank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Eight bytes of the buffer as one word, the first in the lowest byte.
std::uint64_t load8(const char* p)
{
    std::uint64_t chunk = 0;
    static_assert(sizeof chunk == kWord);
    std::memcpy(&chunk, p, sizeof chunk);
    if constexpr (std::endian::native == std::endian::big)
        chunk = __builtin_bswap64(chunk);
    return chunk;
}

constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kPowersOfTen[kWord] = {1,      10,      100,       1'000,
                                               10'000, 100'000, 1'000'000, 10'000'000};

// The top bit of each byte of chunk that is no decimal digit, exact up to the first such byte
// (which is all that is used): adding 0x46 sets the top bit of a byte above '9', subtracting
// 0x30 that of a byte below '0' (and of any byte from 0x80 up), and a carry or borrow between
// bytes comes only out of a byte that is no digit.
std::uint64_t non_digits(std::uint64_t chunk)
{
    return ((chunk + 0x46 * kEachByte) | (chunk - 0x30 * kEachByte)) & (0x80 * kEachByte);
}

// The number that eight digit values (0 to 9, one a byte, the first byte the most significant)
// spell, in three steps: pairs of digits, then pairs of pairs, then the two halves.
std::uint64_t eight_digits(std::uint64_t v)
{
    constexpr std::uint64_t kLow = 0x000000FF000000FF;
    v = v * 10 + (v >> 8); // byte 2i now holds digits 2i and 2i + 1 as one number
    return ((v & kLow) * (100 + (1'000'000ULL << 32)) +
            ((v >> 16) & kLow) * (1 + (10'000ULL << 32))) >>
           32;
}

enum class Read { ok, end, malformed, out_of_range, failed };

// Reads a decimal integer in [-limit - 1, limit]: optional blanks, an optional sign, digits,
// then a blank (consumed) or the end of input: a number is a whole token. More than 19
// significant digits are refused within a block of reaching them, so an endless number is
// never read to its end. Inlined: it is the loop that every value goes through.
[[gnu::always_inline]] inline Read read_integer(Input* in, std::uint64_t limit, std::int64_t* value)
{
    for (;;) {
        const char* p = in->at;
        while (is_blank(static_cast<unsigned char>(*p)))
            ++p; // the NUL after the data ends this loop
        in->at = p;
        if (p != in->end || !refill(in))
            break;
    }
    if (in->at == in->end)
        return in->error != 0 ? Read::failed : Read::end;
    int c = static_cast<unsigned char>(*in->at);
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
        ++in->at;
        c = peek(in);
    }
    if (c < '0' || c > '9')
        return in->error != 0 ? Read::failed : Read::malformed;
    if (c == '0')
        while (peek(in) == '0') // leading zeros add nothing
            ++in->at;
    // 19 digits stay below 10^19 < 2^64; a 20th puts the number out of range, whatever the
    // limit. Past that the sum may wrap, harmlessly: the number is refused.
    std::uint64_t magnitude = 0;
    std::size_t digits = 0;
    for (;;) {
        // Whole words of eight digits, then the n < 8 digits that begin the next word, taken
        // without a loop: shifted to the top of the word, with zeros before them. The NUL
        // after the data ends the digits of the last word.
        const char* p = in->at;
        std::uint64_t chunk = load8(p);
        std::uint64_t flags = non_digits(chunk);
        while (flags == 0) {
            magnitude = magnitude * 100'000'000 + eight_digits(chunk - '0' * kEachByte);
            p += kWord;
            chunk = load8(p);
            flags = non_digits(chunk);
        }
        const int n = std::countr_zero(flags) / 8;
        const int shift = 32 - 4 * n; // twice, as a shift by 64 (n = 0) is undefined
        magnitude = magnitude * kPowersOfTen[n] +
                    eight_digits(((chunk - '0' * kEachByte) << shift) << shift);
        p += n;
        digits += static_cast<std::size_t>(p - in->at);
        in->at = p;
        if (digits > 19)
            return Read::out_of_range;
        if (p != in->end || !refill(in))
            break; // a real non-digit, or the end of input
    }
    if (in->at == in->end && in->error != 0)
        return Read::failed;
    if (magnitude > (negative ? limit + 1 : limit))
        return Read::out_of_range;
    // The blank that ends the number is used up with it; the NUL at the end of the data means
    // the end of input.
    if (is_blank(static_cast<unsigned char>(*in->at)))
        ++in->at;
    else if (in->at != in->end)
        return Read::malformed;
    // Two's complement wrap-around gives the negative values, -2^63 included.
    *value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return Read::ok;
}

// One line for a count or value that could not be read; item names it.
int refuse(std::FILE* err, Read got, const Input* in, const char* item, int bits)
{
    if (got == Read::failed)
        std::fprintf(err, "power_base_sum: read error: %s\n", std::strerror(in->error));
    else if (got == Read::malformed)
        std::fprintf(err, "power_base_sum: %s is not a decimal integer\n", item);
    else
        std::fprintf(err, "power_base_sum: %s is outside the signed %d-bit range\n", item, bits);
    return 1;
}

int sum_values(Input* in, std::FILE* out, std::FILE* err)
{
    std::int64_t n = 0;
    Read got = read_integer(in, INT32_MAX, &n);
    if (got == Read::end) {
        std::fputs("power_base_sum: missing count of values\n", err);
        return 1;
    }
    if (got != Read::ok)
        return refuse(err, got, in, "count of values", 32);
    const auto count = static_cast<std::int32_t>(n);

    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int64_t v = 0;
        got = read_integer(in, INT64_MAX, &v);
        if (got != Read::ok) {
            if (got == Read::end) {
                std::fprintf(err, "power_base_sum: input ends after %d of %d values\n", i, count);
                return 1;
            }
            char item[40];
            std::snprintf(item, sizeof item, "value %d of %d", i + 1, count);
            return refuse(err, got, in, item, 64);
        }
        // The low 32 bits in two's complement.
        sum += smallest_power_base(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(sum));
    std::fprintf(err, "%d nonpowers\n", nonpowers);
    return 0;
}

} // namespace

int run_power_base_sum(int in, std::FILE* out, std::FILE* err, std::size_t block)
{
    buffer[0] = '\0'; // nothing read yet: the end of the data is at the start
    Input input{in, std::clamp<std::size_t>(block, 1, kReadBlock), buffer, buffer, buffer, false,
                0};
    const int status = sum_values(&input, out, err);
    // Hand back the bytes read beyond the last one used, where the input can seek, so that
    // whoever reads it next starts just there. A pipe cannot; its rest is lost, as with stdio.
    if (input.read_end != input.at)
        platform::seek_by(in, input.at - input.read_end);
    return status;
}
