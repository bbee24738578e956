#include "scan.h"

#include "count.h"
#include "digits.h"
#include "input.h"
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace {

// What a piece of N read at some place holds: n bytes (0 at the end of input, -1 where it
// cannot be read), of which `digits` come before the first blank or NUL (n where there is
// none), whether that is a NUL, and the weighted sums of those digits.
struct Piece {
    long long n;
    long long digits;
    bool nul;
    DigitSum sum;
};

// The piece of the n bytes at p (n as the read gave it), its first byte N's digit `index`.
Piece look_at(const char* p, long long n, long long index, const Kernels& kernels)
{
    Piece piece{n, 0, false, {0, 0, 0}};
    if (n <= 0)
        return piece;
    const char* stop = kernels.end_of(p, p + n);
    piece.digits = stop - p;
    piece.nul = stop != p + n && *stop == '\0';
    if (!piece.nul)
        kernels.sum(p, index, static_cast<int>(piece.digits), &piece.sum);
    return piece;
}

// A round of `count` pieces from `from` on, read on threads: each takes the next piece until
// none is left or one of them has found the piece that ends N or the file (or falls short),
// so that every piece up to that one is read.
struct Round {
    int fd;
    long long begin; // N's first digit in the file
    long long from;
    int count;
    const Kernels* kernels;
    char* room;    // the pieces, then kScanPiece bytes for each thread
    Piece* pieces; // kMostRoundPieces, at the start of room
    std::atomic<int> next_room;
    std::atomic<int> next;
    std::atomic<bool> ended;
};

// Thread i's piece in the rounds' room, after the looks.
char* piece_in(char* room, int i)
{
    return &room[sizeof(Piece) * kMostRoundPieces +
                 std::size_t{kScanPiece} * static_cast<std::size_t>(i)];
}

void* read_round(void* context)
{
    auto* r = static_cast<Round*>(context);
    char* buffer = piece_in(r->room, r->next_room++);
    for (int j = 0; !r->ended && (j = r->next++) < r->count;) {
        const long long at = r->from + static_cast<long long>(j) * kScanPiece;
        const long n = platform::read_bytes_at(r->fd, buffer, kScanPiece, at);
        r->pieces[j] = look_at(buffer, n, at - r->begin, *r->kernels);
        if (r->pieces[j].n < kScanPiece || r->pieces[j].digits != r->pieces[j].n)
            r->ended = true;
    }
    return nullptr;
}

// The rounds' room for threads threads, where there is memory for it and more than one: else
// nullptr, and this thread reads every piece.
char* round_room(int threads)
{
    if (threads == 1)
        return nullptr;
    return static_cast<char*>(
        std::malloc(sizeof(Piece) * kMostRoundPieces +
                    std::size_t{kScanPiece} * static_cast<std::size_t>(threads)));
}

// Where the run that reads a copy leaves a file whose token of N begins at begin and holds
// no blank before *end: after the blank that ends it, or after the byte that shows it longer
// than a token may be, or at the file's end. False where the file cannot be read.
bool token_end(int fd, long long begin, long long* end, char* piece)
{
    const long long limit = begin + kInputCapacity;
    for (long long at = *end; at < limit;) {
        const auto size = static_cast<std::size_t>(std::min<long long>(kScanPiece, limit - at));
        const long n = platform::read_bytes_at(fd, piece, size, at);
        if (n < 0)
            return false;
        const char* blank = find_blank(piece, piece + n);
        if (n == 0 || blank != piece + n) {
            *end = at + (blank - piece) + (n == 0 ? 0 : 1);
            return true;
        }
        at += n;
    }
    *end = limit;
    return true;
}

} // namespace

Scan find_number(int fd, long long position, const Kernels& kernels, ScanThreads threads,
                 char* piece, long long* begin, long long* end, DigitSum* sum)
{
    // The first thread's room in the rounds holds the pieces that this thread reads, where the
    // rounds have room: the run's own piece is then not touched, so that the scan holds no more
    // memory than the count will.
    char* room = round_room(threads.count);
    if (room != nullptr)
        piece = piece_in(room, 0);
    // The blanks before N, a piece at a time, then the rest of the piece where N begins.
    long long at = position;
    long n = 0;
    const char* p = nullptr;
    for (;; at += n) {
        n = platform::read_bytes_at(fd, piece, kScanPiece, at);
        if (n <= 0) {
            std::free(room);
            return Scan::other; // the end of input, or a read error, before N
        }
        p = piece;
        while (p != piece + n && is_blank(static_cast<unsigned char>(*p)))
            ++p;
        if (p != piece + n)
            break;
    }
    *begin = at + (p - piece);
    Piece next = look_at(p, piece + n - p, 0, kernels);
    bool whole = n == kScanPiece; // the read filled its piece: the file may go on after it
    at = *begin;
    Round round{fd,  *begin, 0,      threads.round, &kernels, room, reinterpret_cast<Piece*>(room),
                {0}, {0},    {false}};
    int taken = round.count; // the pieces of the round that have been taken in order
    Scan scan = Scan::other;
    for (;;) {
        if (next.n <= 0 || next.nul)
            break; // the end of input, a read error or a NUL before the blank after N
        *sum = add_sums(*sum, next.sum);
        // N's digits so far end at the blank, or at the end of this read: past the limit, the
        // refusal is known, and only the end of the token is looked for.
        *end = at + next.digits;
        if (*end - *begin > kMaxHexDigits) {
            scan = token_end(fd, *begin, end, piece) ? Scan::too_long : Scan::other;
            break;
        }
        if (next.digits != next.n) {
            scan = *end - *begin > kStaticHexDigits ? Scan::plain : Scan::other;
            break;
        }
        if (!whole) // the file ends in N's digits, or fell short: a copy is read as it is now
            break;
        at += next.n;
        if (room == nullptr) {
            next = look_at(piece, platform::read_bytes_at(fd, piece, kScanPiece, at), at - *begin,
                           kernels);
        } else {
            if (taken == round.count) { // the next round, from the piece after the last taken
                // No piece past the one that holds the limit's digit: the scan stops there.
                round.count = static_cast<int>(std::min<long long>(
                    threads.round, (*begin + kMaxHexDigits - at) / kScanPiece + 1));
                round.from = at;
                round.next_room = 0;
                round.next = 0;
                round.ended = false;
                platform::run_on_threads(std::min(threads.count, round.count), read_round, &round);
                taken = 0;
            }
            next = round.pieces[taken++];
        }
        whole = next.n == kScanPiece;
    }
    std::free(room);
    return scan;
}
