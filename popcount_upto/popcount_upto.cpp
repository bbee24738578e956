#include "popcount_upto.h"

#include "combinatorics.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

char bits[4 * kStaticHexDigits + 1];

namespace {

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

// The four bits that the character c stands for: its value as a digit by the fixed rule,
// cut to its low four bits. Domain: any c.
unsigned nibble(char c)
{
    const auto code = static_cast<signed char>(c);
    return static_cast<unsigned>(code <= '9' ? code - '0' : code - 55) & 15;
}

// The one-bits of a value of four bits, from a table of sixteen counts held in one word.
// Domain: v < 16.
int ones_in_nibble(unsigned v)
{
    return static_cast<int>((0x4332'3221'3221'2110u >> (4 * v)) & 15);
}

} // namespace

void hex_to_bits(const char* digits, int len)
{
    char* out = bits;
    for (int j = 0; j < len; ++j, out += 4)
        std::memcpy(out, kNibbles.text[nibble(digits[j])], 4);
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

// With n bits b_0 (the most significant) to b_(n-1), let r_i = k - (one-bits above i) be the
// one-bits wanted from position i down, z_i = (n - i) - r_i the zero-bits allowed there, and
// C_i the number of (n - i)-bit strings with r_i one-bits that are at most b_i..b_(n-1); the
// count is C_0, and C_n = 1 when r_n = 0. A one-bit at i adds the strings with a zero there:
// C_i = C(n-1-i, r_i) + C_(i+1) at a one-bit, C_i = C_(i+1) at a zero-bit. Multiplied by
// r_i! z_i!, U_i = r_i! z_i! C_i needs no binomial:
//     one-bit:  U_i = z_i (n-1-i)! + r_i U_(i+1)    (r_(i+1) = r_i - 1, z_(i+1) = z_i)
//     zero-bit: U_i = z_i U_(i+1)                   (r_(i+1) = r_i, z_(i+1) = z_i - 1)
// These hold wherever r_i >= 0 and z_i >= 0; where the position below has r or z at -1, the
// factor r_i or z_i is 0 and drops whatever was carried up from there, so the walk runs over
// every position with U_n = 1 and takes U_0 = k! (n - k)! C_0. Every factorial is below the
// modulus (n < kModulus), so the one exponentiation at the end can divide.
std::int64_t count_popcount_upto_digits(const char* digits, int len, std::int64_t k)
{
    const std::int64_t n = 4 * std::int64_t{len};
    if (k < 0 || k > n)
        return 0;
    constexpr auto p = static_cast<std::uint64_t>(kModulus);
    std::int64_t ones = 0;
    for (int j = 0; j < len; ++j)
        ones += ones_in_nibble(nibble(digits[j]));
    // r and z are held plus p, residues that are never negative (|r|, |z| <= n < p); each
    // product of one of them with a residue stays below 2^61, so a sum of two fits in 64 bits.
    auto r = static_cast<std::uint64_t>(k - ones + kModulus); // r_n, then r_i
    auto z = static_cast<std::uint64_t>(ones - k + kModulus); // z_n, then z_i
    std::uint64_t u = 1;                                      // U_(i+1), then U_i
    std::uint64_t below = 1;                                  // m! for the m positions below i
    std::uint64_t m = 0;
    const auto step = [&](std::uint64_t one) {
        r += one;
        z += 1 - one;
        u = ((one != 0 ? z * below : 0) + (one != 0 ? r : z) * u) % p;
        below = below * ++m % p;
    };
    // k! and (n - k)! are values of below; the walk keeps those at the digits' edges just
    // below them, and the few factors left are multiplied in at the end.
    const auto k_edge = static_cast<std::uint64_t>(k) / 4 * 4;
    const auto rest_edge = static_cast<std::uint64_t>(n - k) / 4 * 4;
    std::uint64_t k_fact = 1;
    std::uint64_t rest_fact = 1;
    for (int j = len - 1; j >= 0; --j) {
        k_fact = m == k_edge ? below : k_fact;
        rest_fact = m == rest_edge ? below : rest_fact;
        const unsigned v = nibble(digits[j]);
        step(v & 1);
        step((v >> 1) & 1);
        step((v >> 2) & 1);
        step(v >> 3);
    }
    k_fact = m == k_edge ? below : k_fact; // an edge at n itself
    rest_fact = m == rest_edge ? below : rest_fact;
    for (std::uint64_t i = k_edge + 1; i <= static_cast<std::uint64_t>(k); ++i)
        k_fact = k_fact * i % p;
    for (std::uint64_t i = rest_edge + 1; i <= static_cast<std::uint64_t>(n - k); ++i)
        rest_fact = rest_fact * i % p;
    const auto divisor = static_cast<std::int64_t>(k_fact * rest_fact % p);
    return static_cast<std::int64_t>(
        u * static_cast<std::uint64_t>(mod_pow(divisor, kModulus - 2)) % p);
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

    // The line is written in pieces, each in one write, however long it is: the digits as
    // typed, then their bits, up to kStaticHexDigits digits' worth at a time.
    std::fwrite(token->text, 1, static_cast<std::size_t>(len), err);
    std::fputc('=', err);
    for (int j = 0; j < len; j += kStaticHexDigits) {
        const int piece = std::min(kStaticHexDigits, len - j);
        hex_to_bits(token->text + j, piece);
        std::fwrite(bits, 1, 4 * static_cast<std::size_t>(piece), err);
    }
    std::fputc('\n', err);
    // Up to kStaticHexDigits digits the line took one piece, so bits holds all of them.
    const std::int64_t count = len <= kStaticHexDigits
                                   ? count_popcount_upto(4 * len, k)
                                   : count_popcount_upto_digits(token->text, len, k);
    std::fprintf(out, "%lld\n", static_cast<long long>(count));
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
