#include "popcount_upto.h"

#include "combinatorics.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

char static_bits[4 * kStaticHexDigits + 1];
char* allocated_bits = nullptr;

// The four bit characters of each value of four bits, the most significant first.
struct Nibbles {
    char text[16][4];
};

constexpr Nibbles nibble_text()
{
    Nibbles n{};
    for (int v = 0; v < 16; ++v)
        for (int b = 3; b >= 0; --b)
            n.text[v][3 - b] = ((v >> b) & 1) != 0 ? '1' : '0';
    return n;
}

constexpr Nibbles kNibbles = nibble_text();

} // namespace

char* bits = static_bits;

bool make_room_for_bits(int len)
{
    if (len <= kStaticHexDigits) {
        bits = static_bits;
        return true;
    }
    auto* room = static_cast<char*>(std::malloc(4 * static_cast<std::size_t>(len) + 1));
    if (room == nullptr)
        return false;
    std::free(allocated_bits);
    allocated_bits = room;
    bits = room;
    return true;
}

void hex_to_bits(const char* digits, int len)
{
    char* out = bits;
    for (int j = 0; j < len; ++j, out += 4) {
        const auto c = static_cast<signed char>(digits[j]);
        const int v = c <= '9' ? c - '0' : c - 55;
        std::memcpy(out, kNibbles.text[v & 15], 4); // the low four bits of v
    }
    *out = '\0';
}

std::int64_t count_popcount_upto(int nbits, std::int64_t k)
{
    if (k > nbits || k < 0)
        return 0;
    std::int64_t sum = 0;
    std::int64_t r = k;
    std::int64_t d = nbits - 1;
    for (int i = 0; i < nbits; ++i, --d) {
        if (bits[i] != '1')
            continue;
        // Every x that matches N above i, has 0 at i and r one-bits below it is smaller than N.
        sum = (sum + binomial(d, r)) % kModulus;
        if (--r < 0)
            return sum; // N's leading bits already hold more than k one-bits
    }
    if (r == 0)
        sum = (sum + 1) % kModulus; // N itself
    return sum;
}

namespace {

// The blanks of formatted input: space, \t, \n, \v, \f, \r.
bool is_blank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What follows a getc that gave EOF: EOF at the end of input, and also on a read error,
// which leaves ferror(in) set. An interrupted read is retried, and an input opened
// non-blocking that has no data yet is waited for, so that such an input gives the answer
// that a pipe would.
int after_eof(std::FILE* in)
{
    while (std::ferror(in) != 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (errno != EINTR && fileno(in) >= 0)
            platform::wait_until_readable(fileno(in));
        std::clearerr(in);
        const int c = platform::get_byte(in);
        if (c != EOF)
            return c;
    }
    return EOF;
}

// The next byte of in, or EOF as after_eof decides. A byte that ends the input on this
// platform is put back, so that every later read meets it again.
[[gnu::always_inline]] inline int next_char(std::FILE* in)
{
    const int c = platform::get_byte(in);
    if (c != EOF && !platform::ends_input(c))
        return c; // the common case, kept short so that it stays inline
    if (c != EOF) {
        std::ungetc(c, in);
        return EOF;
    }
    const int after = after_eof(in);
    if (platform::ends_input(after)) {
        std::ungetc(after, in);
        return EOF;
    }
    return after;
}

// Whether c, just read from in, is no byte because the read failed.
bool read_failed(std::FILE* in, int c)
{
    return c == EOF && std::ferror(in) != 0;
}

int skip_blanks(std::FILE* in)
{
    int c = next_char(in);
    while (is_blank(c))
        c = next_char(in);
    return c;
}

int refuse(std::FILE* err, const char* what)
{
    std::fprintf(err, "popcount_upto: %s\n", what);
    return 1;
}

// Called right after next_char gave EOF for a read error, so errno is the read's own.
int refuse_read_error(std::FILE* err)
{
    std::fprintf(err, "popcount_upto: read error: %s\n", std::strerror(errno));
    return 1;
}

enum class Read { ok, missing, malformed, failed };

// Reads a signed decimal integer after optional blanks: a whole token, so the character
// after its digits must be a blank (it is consumed) or the end of input. Text beyond the
// 64-bit range still is a number: it saturates, so it compares as too large.
Read read_k(std::FILE* in, std::int64_t* k)
{
    int c = skip_blanks(in);
    if (c == EOF)
        return read_failed(in, c) ? Read::failed : Read::missing;
    const bool negative = c == '-';
    if (c == '-' || c == '+')
        c = next_char(in);
    if (c < '0' || c > '9')
        return read_failed(in, c) ? Read::failed : Read::malformed;
    // Accumulated as a non-positive number so that INT64_MIN itself fits.
    std::int64_t value = 0;
    for (; c >= '0' && c <= '9'; c = next_char(in)) {
        const int digit = c - '0';
        if (value < (INT64_MIN + digit) / 10)
            value = INT64_MIN;
        else
            value = value * 10 - digit;
    }
    if (read_failed(in, c))
        return Read::failed;
    if (c != EOF && !is_blank(c))
        return Read::malformed;
    if (negative)
        *k = value;
    else
        *k = value == INT64_MIN ? INT64_MAX : -value;
    return Read::ok;
}

// The token as it is read: a buffer local to the run for the lengths that the static tables
// serve, then one on the heap that doubles as the token grows.
struct Token {
    char* text;
    std::size_t used;
    std::size_t room;
    char* heap; // owned; text points into it once the local buffer is outgrown
};

// Appends c; false when memory runs out.
bool append(Token* t, char c)
{
    if (t->used + 1 == t->room) {
        const std::size_t room = std::min(2 * t->room, std::size_t{kInputCapacity});
        auto* bigger = static_cast<char*>(std::realloc(t->heap, room));
        if (bigger == nullptr)
            return false;
        if (t->heap == nullptr)
            std::memcpy(bigger, t->text, t->used);
        t->heap = bigger;
        t->text = bigger;
        t->room = room;
    }
    t->text[t->used++] = c;
    return true;
}

constexpr int kStaticInputCapacity = kStaticHexDigits + 10;

int run(std::FILE* in, std::FILE* out, std::FILE* err, Token* token)
{
    int c = skip_blanks(in);
    if (c == EOF)
        return read_failed(in, c) ? refuse_read_error(err)
                                  : refuse(err, "missing hexadecimal number");
    bool too_long = false;
    for (; c != EOF && !is_blank(c); c = next_char(in)) {
        if (token->used == kInputCapacity - 1) {
            too_long = true; // the rest is never read, so no length of input is held
            break;
        }
        if (!append(token, static_cast<char>(c)))
            return refuse(err, "out of memory");
    }
    if (read_failed(in, c))
        return refuse_read_error(err);
    token->text[token->used] = '\0';
    // The digit string ends at the token's first NUL character, if it has one.
    const int len = static_cast<int>(std::strlen(token->text));
    if (len > kMaxHexDigits)
        return refuse(err, "number longer than 249561088 hexadecimal digits");
    if (too_long)
        return refuse(err, "input token longer than 249561097 characters");

    std::int64_t k = 0;
    switch (read_k(in, &k)) {
    case Read::missing:
        return refuse(err, "missing count k after the number");
    case Read::malformed:
        return refuse(err, "count k is not a decimal integer");
    case Read::failed:
        return refuse_read_error(err);
    case Read::ok:
        break;
    }

    // A digit string longer than the static tables serve needs its own bits and tables, made
    // before anything is written, so that running out of memory is a refusal like any other.
    const int nbits = 4 * len;
    if (!make_room_for_bits(len) ||
        (nbits - 1 > kMaxFactorial && !grow_factorial_tables(nbits - 1)))
        return refuse(err, "out of memory");
    hex_to_bits(token->text, len);
    // The line is written in pieces, each in one write, however long it is.
    std::fwrite(token->text, 1, static_cast<std::size_t>(len), err);
    std::fputc('=', err);
    std::fwrite(bits, 1, static_cast<std::size_t>(nbits), err);
    std::fputc('\n', err);
    std::fprintf(out, "%lld\n", static_cast<long long>(count_popcount_upto(nbits, k)));
    return 0;
}

} // namespace

int run_popcount_upto(std::FILE* in, std::FILE* out, std::FILE* err)
{
    build_factorial_tables();
    char local[kStaticInputCapacity];
    Token token{local, 0, sizeof local, nullptr};
    const int status = run(in, out, err, &token);
    std::free(token.heap);
    return status;
}
