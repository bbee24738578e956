#include "popcount_upto.h"

#include "blocks.h"
#include "combinatorics.h"
#include "digits.h"
#include "input.h"
#include "integer.h"
#include "kernels.h"
#include "output.h"
#include "platform.h"
#include "scan.h"
#include "source.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int refuse(std::FILE* err, const char* what)
{
    return refuse(err, kPopcountUptoName, "%s", what);
}

int refuse_read_error(std::FILE* err, const Input* in)
{
    report_input_failure(err, kPopcountUptoName, in);
    return 1;
}

// The token as it is read: a buffer local to the run for the lengths that the static tables
// serve, then one on the heap that doubles as the token grows.
struct Token {
    char* text;
    std::size_t used;
    std::size_t room;
    char* heap;         // owned; text points into it once the local buffer is outgrown
    std::size_t digits; // the digit string: the token up to its first NUL, once it is read
};

// Appends the n bytes at bytes; false when memory runs out.
// Domain: used + n < kInputCapacity.
bool append(Token* t, const char* bytes, std::size_t n)
{
    if (t->used + n >= t->room) {
        std::size_t room = t->room;
        while (t->used + n >= room)
            room = std::min(2 * room, std::size_t{kInputCapacity});
        auto* bigger = static_cast<char*>(std::realloc(t->heap, room));
        if (bigger == nullptr)
            return false;
        if (t->heap == nullptr)
            std::memcpy(bigger, t->text, t->used);
        t->heap = bigger;
        t->text = bigger;
        t->room = room;
    }
    std::memcpy(t->text + t->used, bytes, n);
    t->used += n;
    return true;
}

// Reads the token of N after blanks into token, up to the blank that ends it (used up) or
// the end of input; returns 0, or 1 after a refusal. A token that outgrows kInputCapacity is
// refused and the rest of it never read, so no length of input is held.
int read_number(Input* in, Token* token, std::FILE* err)
{
    if (skip_blanks(in) == EOF)
        return in->error != 0 ? refuse_read_error(err, in)
                              : refuse(err, "missing hexadecimal number");
    bool too_long = false;
    for (;;) {
        const char* p = find_blank(in->at, in->end);
        const auto run = static_cast<std::size_t>(p - in->at);
        const std::size_t room_left = kInputCapacity - 1 - token->used;
        if (!append(token, in->at, std::min(run, room_left)))
            return refuse(err, "out of memory");
        if (run > room_left) {
            in->at += room_left + 1; // the byte that did not fit was read too
            too_long = true;
            break;
        }
        in->at = p;
        if (p != in->end) {
            ++in->at; // the blank that ends the token
            break;
        }
        if (!refill(in)) {
            if (in->error != 0)
                return refuse_read_error(err, in);
            break;
        }
    }
    token->text[token->used] = '\0';
    // The digit string ends at the token's first NUL character, if it has one.
    token->digits = std::strlen(token->text);
    if (token->digits > kMaxHexDigits) {
        return refuse(err, kPopcountUptoName, "number longer than %d hexadecimal digits",
                      kMaxHexDigits);
    }
    if (too_long) {
        return refuse(err, kPopcountUptoName, "input token longer than %d characters",
                      kInputCapacity - 1);
    }
    return 0;
}

// Reads k, or refuses it: 0, or 1 after a refusal. Beyond the 64-bit range k still is a
// number: it saturates, so that it compares as too large or too small. A refused k leaves the
// input just after the byte that ended it.
int read_count(Input* in, std::int64_t* k, std::FILE* err)
{
    const Read got = read_integer<true>(in, INT64_MAX, k);
    if (got == Read::end)
        return refuse(err, "missing count k after the number");
    if (got == Read::malformed) {
        if (peek(in) != EOF)
            ++in->at;
        return refuse(err, "count k is not a decimal integer");
    }
    if (got == Read::failed)
        return refuse_read_error(err, in);
    return 0;
}

// Work of `amount` (N's digits, or the bytes of a file that holds N) from settings.threaded_from
// up is done on the cores that the process may use, a core for each `share` of it at most, so
// that a thread costs less than its share of the work.
int threads_for(long long amount, long long share, const PopcountSettings& settings)
{
    if (!platform::kPositionedReads || amount < settings.threaded_from)
        return 1;
    return static_cast<int>(std::clamp<long long>(amount / share, 1, platform::usable_cores()));
}

// The diagnostic line is written in pieces of this many digits' bits.
constexpr int kPieceDigits = 1 << 16;

constexpr int kStaticInputCapacity = kStaticHexDigits + 10;

// A run's buffers, on the heap, taken once as the run begins: the stack then holds small
// frames only, so that where the address space is limited the run is refused "out of
// memory" rather than killed by a stack that cannot grow past N on the heap.
struct Buffers {
    InputBuffer input;
    char token[kStaticInputCapacity]; // N while the static tables serve it
    char piece[kPieceDigits];         // a piece of N in a file: for the scan, the count, the line
    char bits[4 * kPieceDigits + 1];  // a piece's bits, or those of all of N for the tables
};
static_assert(4 * kStaticHexDigits + 1 <= sizeof Buffers::bits);
static_assert(kScanPiece <= sizeof Buffers::piece && kStretchDigits <= sizeof Buffers::piece);
static_assert(PopcountSettings{}.scan_round == kMostRoundPieces);

// The line for the digits of source: the digits as typed, '=', their bits, a piece at a time,
// each piece in one write, however long N is. False, and no line end written, when a file
// gives fewer digits than it held when it was counted, or other digits: the weighted sum of
// the digits of each of its two readings must be `counted`.
bool write_line(const DigitSource& source, const Kernels& kernels, const DigitSum& counted,
                Buffers* buffers, std::FILE* err)
{
    char* buffer = buffers->piece;
    char* bits = buffers->bits;
    DigitSum sums[2] = {{0, 0, 0}, {0, 0, 0}};
    for (int j = 0; j < source.len; j += kPieceDigits) {
        const int piece = std::min(kPieceDigits, source.len - j);
        const char* digits = digits_of(source, j, piece, buffer, &sums[0]);
        if (digits == nullptr)
            return false;
        std::fwrite(digits, 1, static_cast<std::size_t>(piece), err);
    }
    std::fputc('=', err);
    for (int j = 0; j < source.len; j += kPieceDigits) {
        const int piece = std::min(kPieceDigits, source.len - j);
        const char* digits = digits_of(source, j, piece, buffer, &sums[1]);
        if (digits == nullptr)
            return false;
        kernels.to_bits(digits, piece, bits);
        std::fwrite(bits, 1, 4 * static_cast<std::size_t>(piece), err);
    }
    if (sums[0] != counted || sums[1] != counted)
        return false;
    std::fputc('\n', err);
    return true;
}

// Writes the diagnostic line (unless quiet) and the count of N (the digit string in token)
// with k: up to kStaticHexDigits digits from the bits of the line, by the tables; past them
// by blocks.
void answer(const Token* token, std::int64_t k, const Kernels& kernels, bool quiet,
            const PopcountSettings& settings, Buffers* buffers, std::FILE* out, std::FILE* err)
{
    const auto len = static_cast<int>(token->digits);
    std::int64_t count = 0;
    if (len <= kStaticHexDigits) {
        char* bits = buffers->bits;
        kernels.to_bits(token->text, len, bits);
        if (!quiet) {
            std::fwrite(token->text, 1, static_cast<std::size_t>(len), err);
            std::fputc('=', err);
            std::fwrite(bits, 1, 4 * static_cast<std::size_t>(len), err);
            std::fputc('\n', err);
        }
        count = count_popcount_upto(bits, 4 * len, k);
    } else {
        if (!quiet)
            write_line(digits_in_memory(token->text, len), kernels, {0, 0, 0}, buffers, err);
        count = count_popcount_upto_blocks(token->text, len, k, kernels.blocks,
                                           threads_for(len, settings.thread_share, settings));
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(count));
}

// A whole run on a regular file whose N is long, read where it stands: true with the status
// when it ran, false when the file is not the plain case (see find_number) or gave fewer or
// other digits when counted than when scanned; then nothing was written, and the position is
// where it was, for the run that reads a copy. Digits that change after the count give the
// line, then a refusal.
bool run_on_file(int fd, long long position, long long size, const Kernels& kernels, bool quiet,
                 const PopcountSettings& settings, Buffers* buffers, std::FILE* out, std::FILE* err,
                 int* status)
{
    long long begin = 0;
    long long end = 0;
    DigitSum scanned{0, 0, 0}; // the weighted sums of N's digits, as each reading takes them
    // A file that may hold a number counted on threads is scanned on them too, with a larger
    // share each: a read costs less than a thread's share of the count.
    const ScanThreads scan_threads{threads_for(size - position, settings.scan_share, settings),
                                   settings.scan_round};
    const Scan scan =
        find_number(fd, position, kernels, scan_threads, buffers->piece, &begin, &end, &scanned);
    if (scan == Scan::too_long) { // refused with no copy of N
        platform::seek_to(fd, end);
        *status = refuse(err, kPopcountUptoName, "number longer than %d hexadecimal digits",
                         kMaxHexDigits);
        return true;
    }
    if (scan != Scan::plain)
        return false;
    // k after the blank that ends N, as the run that reads a copy reads it: no byte-order
    // mark can stand there.
    platform::seek_to(fd, end + 1);
    Input in = input_from_fd(fd, &buffers->input);
    in.at_start = false;
    std::int64_t k = 0;
    if (read_count(&in, &k, err) != 0) {
        hand_back_unread(&in);
        *status = 1;
        return true;
    }
    const auto len = static_cast<int>(end - begin);
    const DigitSource source = digits_in_file(fd, begin, len, kernels.sum);
    std::int64_t count = 0;
    DigitSum counted = scanned; // the count need not read N: then nothing to compare
    if (!count_by_blocks(source, k, kernels.blocks,
                         threads_for(len, settings.thread_share, settings), buffers->piece, &count,
                         &counted) ||
        counted != scanned) {
        platform::seek_to(fd, position); // read again, into memory, as it is now
        return false;
    }
    if (!quiet && !write_line(source, kernels, scanned, buffers, err)) {
        std::fputc('\n', err);
        *status = refuse(err, "input changed while it was read");
        hand_back_unread(&in);
        return true;
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(count));
    hand_back_unread(&in);
    *status = 0;
    return true;
}

// N and k from one input, one after the other.
int run_on(Input* in, const Kernels& kernels, bool quiet, const PopcountSettings& settings,
           Buffers* buffers, std::FILE* out, std::FILE* err, Token* token)
{
    std::int64_t k = 0;
    int status = read_number(in, token, err);
    if (status == 0)
        status = read_count(in, &k, err);
    if (status == 0)
        answer(token, k, kernels, quiet, settings, buffers, out, err);
    return status;
}

// N and k from an operand each, as text, with nothing after either but blanks: status 2 where N
// holds a second token.
int run_on_operands(const char* number, const char* count, const Kernels& kernels, bool quiet,
                    const PopcountSettings& settings, Buffers* buffers, std::FILE* out,
                    std::FILE* err, Token* token)
{
    Input in = input_from_text(number, std::strlen(number), &buffers->input);
    int status = read_number(&in, token, err);
    if (status == 0 && skip_blanks(&in) != EOF) { // a fault of the arguments, as any other
        refuse(err, kPopcountUptoName, "operand N '%s' holds more than one token", number);
        return 2;
    }
    std::int64_t k = 0;
    if (status == 0) {
        in = input_from_text(count, std::strlen(count), &buffers->input);
        status = read_count(&in, &k, err);
    }
    if (status == 0 && skip_blanks(&in) != EOF)
        status = refuse(err, "count k is not a decimal integer");
    if (status == 0)
        answer(token, k, kernels, quiet, settings, buffers, out, err);
    return status;
}

// Where N may begin in a regular file read from position: after a UTF-8 byte-order mark, as
// the input skips it; -1 where the file begins with a UTF-16 one, which the input refuses.
long long after_mark(int fd, long long position)
{
    char first[3] = {}; // a read that fails or falls short leaves no mark here
    platform::read_bytes_at(fd, first, sizeof first, position);
    const Mark mark = byte_order_mark(first, sizeof first);
    if (mark == Mark::utf16)
        return -1;
    return mark == Mark::utf8 ? position + 3 : position;
}

// The run's buffers, or nullptr after a refusal where there is no memory for them.
Buffers* take_buffers(std::FILE* err)
{
    auto* buffers = static_cast<Buffers*>(std::malloc(sizeof(Buffers)));
    if (buffers == nullptr)
        refuse(err, "out of memory");
    return buffers;
}

} // namespace

int run_popcount_upto(int in, std::FILE* out, std::FILE* err, bool quiet,
                      const PopcountSettings& settings)
{
    Buffers* buffers = take_buffers(err);
    if (buffers == nullptr)
        return 1;
    const Kernels kernels = choose_kernels(platform::processor_features());
    long long position = 0;
    long long size = 0;
    int status = 0;
    if (platform::kPositionedReads && platform::regular_file(in, &position, &size) &&
        size - position >= settings.in_place_from) {
        const long long from = after_mark(in, position);
        if (from >= 0 &&
            run_on_file(in, from, size, kernels, quiet, settings, buffers, out, err, &status)) {
            std::free(buffers);
            return status;
        }
    }
    Token token{buffers->token, 0, sizeof buffers->token, nullptr, 0};
    Input input = input_from_fd(in, &buffers->input);
    status = run_on(&input, kernels, quiet, settings, buffers, out, err, &token);
    hand_back_unread(&input);
    std::free(token.heap);
    std::free(buffers);
    return status;
}

int run_popcount_upto_operands(const char* number, const char* count, std::FILE* out,
                               std::FILE* err, bool quiet, const PopcountSettings& settings)
{
    Buffers* buffers = take_buffers(err);
    if (buffers == nullptr)
        return 1;
    Token token{buffers->token, 0, sizeof buffers->token, nullptr, 0};
    const int status =
        run_on_operands(number, count, choose_kernels(platform::processor_features()), quiet,
                        settings, buffers, out, err, &token);
    std::free(token.heap);
    std::free(buffers);
    return status;
}
