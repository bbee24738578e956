#include "file_threads.h"

#include "file_input.h"
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

struct Chunks {
    int fd;
    Path path;
    long long from, size, chunk;
    int chunks;
    std::atomic<int> next;  // the next chunk to take
    std::atomic<bool> stop; // take no more chunks
    std::atomic<bool> done[kMostChunks];
    long long begin[kMostChunks], end[kMostChunks]; // the bytes that chunk k read, or kNoBlank
    Tally tally[kMostChunks];
    bool clean[kMostChunks]; // read to its end, with no refusal
    // The join, made by the thread that started the others.
    int joined;
    long long joined_end; // where the last chunk joined that read anything ended
    Tally total;
    bool found; // the n-th value lies in chunk `joined`
    bool failed;
};

// The tables, then the buffer of the chunk read again, in a ChunkRoom.
struct Room {
    Chunks chunks;
    InputBuffer buffer;
};
static_assert(sizeof(Room) <= sizeof(ChunkRoom) && alignof(Room) <= alignof(ChunkRoom));

// The offset of the first blank at or after from, or limit where there is none before it; -1
// where the file cannot be read. Read in the buffer's whole block, as the chunk itself is, so
// that a chunk crossed by a long number costs what reading it costs.
long long blank_at_or_after(int fd, long long from, long long limit, InputBuffer* buffer)
{
    char* piece = buffer->bytes;
    while (from < limit) {
        const long n = platform::read_bytes_at(
            fd, piece, static_cast<std::size_t>(std::min<long long>(kReadBlock, limit - from)),
            from);
        if (n < 0)
            return -1;
        if (n == 0)
            return limit; // the file has shrunk
        const char* blank = find_blank(piece, piece + n);
        if (blank != piece + n)
            return from + (blank - piece);
        from += n;
    }
    return limit;
}

// The offset of the last byte before end, and not before begin, that is no blank; -1 where
// there is none or the file cannot be read.
long long last_token_byte(int fd, long long begin, long long end)
{
    char piece[4096];
    while (end > begin) {
        const long long from = std::max(begin, end - static_cast<long long>(sizeof piece));
        if (!platform::read_all_at(fd, piece, static_cast<std::size_t>(end - from), from))
            return -1;
        for (long long i = end - from - 1; i >= 0; --i)
            if (!is_blank(static_cast<unsigned char>(piece[i])))
                return from + i;
        end = from;
    }
    return -1;
}

// A chunk whose bytes hold no blank: no number begins in it, and the chunk before it reads the
// one that crosses it.
constexpr long long kNoBlank = -2;

// Where chunk k begins: its start moved on to the first blank, which must lie before the next
// chunk's start; kNoBlank where none does, or -1 where the file cannot be read. So a chunk
// that a long number crosses is looked at once, and no further.
long long chunk_begin(const Chunks* c, int k, InputBuffer* buffer)
{
    if (k == 0)
        return c->from;
    const long long next = std::min(c->size, c->from + (k + 1) * c->chunk);
    const long long blank = blank_at_or_after(c->fd, c->from + k * c->chunk, next, buffer);
    return blank == next ? kNoBlank : blank;
}

// Reads chunk k into buffer: from where it begins to the first blank at or after the next
// chunk's start (found as the chunk is read, so that a number that crosses many chunks is read
// once), or the end of the bytes read on threads.
void read_chunk(Chunks* c, int k, InputBuffer* buffer)
{
    c->begin[k] = chunk_begin(c, k, buffer);
    c->end[k] = c->begin[k];
    c->tally[k] = {0, 0, 0};
    c->clean[k] = c->begin[k] != -1;
    if (c->begin[k] >= 0) {
        const long long next = std::min(c->size, c->from + (k + 1) * c->chunk);
        FileRange range{};
        Input in = input_from_file_chunk(c->fd, c->begin[k], next, c->size, &range, buffer);
        // Read::end only where no read failed.
        c->clean[k] = read_values(&in, c->path, INT32_MAX, &c->tally[k]) == Read::end;
        c->end[k] = file_position(&range, &in);
    }
    c->done[k].store(true, std::memory_order_release);
}

// Joins the chunks done, in order, until one that is not done, or the one that holds the
// count-th value, or one that the one-thread reading must read again.
void join(Chunks* c, std::int32_t count)
{
    for (; !c->found && !c->failed && c->joined < c->chunks; ++c->joined) {
        const int k = c->joined;
        if (!c->done[k].load(std::memory_order_acquire))
            return;
        if (c->begin[k] == kNoBlank)
            continue; // crossed by a number that the chunk before it read
        const bool changed = c->begin[k] != c->joined_end; // between two looks
        const bool holds_nth = std::int64_t{c->total.read} + c->tally[k].read >= count;
        if (changed || (!holds_nth && !c->clean[k])) {
            c->failed = true;
        } else if (holds_nth) {
            c->found = true; // before anything refused
        } else {
            c->total.sum += c->tally[k].sum;
            c->total.nonpowers += c->tally[k].nonpowers;
            c->total.read += c->tally[k].read;
            c->joined_end = c->end[k];
            continue;
        }
        c->stop = true;
        return;
    }
}

// What each thread runs: each reads into a buffer of its own, taken with the others' on the
// heap before any starts, so that a small stack serves; the thread with the first also joins.
struct Work {
    Chunks* chunks;
    std::int32_t count;
    InputBuffer* buffers;
    std::atomic<int> next_buffer;
};

void* take_chunks(void* context)
{
    auto* work = static_cast<Work*>(context);
    Chunks* c = work->chunks;
    const int mine = work->next_buffer++;
    InputBuffer* buffer = work->buffers + mine;
    while (!c->stop) {
        const int k = c->next++;
        if (k >= c->chunks)
            break;
        read_chunk(c, k, buffer);
        if (mine == 0)
            join(c, work->count);
    }
    return nullptr;
}

// Where the threads stop reading: just after the last blank in from..size - 1, so that a
// number that the file's end cuts now is read by the one-thread reading, as the file is then;
// from where there is none, and -1 where the file cannot be read.
long long after_last_blank(int fd, long long from, long long size)
{
    char piece[4096];
    for (long long end = size; end > from;) {
        const long long begin = std::max(from, end - static_cast<long long>(sizeof piece));
        if (!platform::read_all_at(fd, piece, static_cast<std::size_t>(end - begin), begin))
            return -1;
        for (long long i = end - begin - 1; i >= 0; --i)
            if (is_blank(static_cast<unsigned char>(piece[i])))
                return begin + i + 1;
        end = begin;
    }
    return from;
}

// The rest of the run once the threads are done: true where the n-th value lies in the
// chunks, with the offset just after its blank; else the tally and offset from which the
// one-thread reading goes on (after the chunks joined).
bool after_threads(const Chunks* c, int fd, std::int32_t count, bool all, InputBuffer* buffer,
                   Tally* tally, long long* offset)
{
    *tally = c->total;
    *offset = c->joined_end;
    if (!c->found || all)
        return false;
    // The n-th value is in chunk `joined`, before anything refused. Where it is the chunk's
    // last, the chunk's tally is the rest, and the file is left after the blank that follows
    // the chunk's last byte that is no blank.
    const int k = c->joined;
    if (c->clean[k] && std::int64_t{c->total.read} + c->tally[k].read == count) {
        const long long last = last_token_byte(fd, c->begin[k], c->end[k]);
        if (last < 0)
            return false;
        *tally = {c->total.sum + c->tally[k].sum, c->total.nonpowers + c->tally[k].nonpowers,
                  count};
        *offset = last + 2; // the chunks end after a blank
        return true;
    }
    FileRange range{};
    Input in = input_from_file_range(fd, c->begin[k], c->size, &range, buffer);
    Tally rest = c->total;
    if (read_values(&in, c->path, count, &rest) != Read::ok)
        return false;
    *tally = rest;
    *offset = file_position(&range, &in);
    return true;
}

} // namespace

long long chunk_bytes(long long bytes, std::size_t chunk_size, int most_chunks)
{
    const auto chunk = static_cast<long long>(chunk_size);
    return std::max(chunk, (bytes + most_chunks - 1) / most_chunks);
}

bool read_on_threads(int fd, long long from, long long size, std::int32_t count, bool all,
                     int threads, std::size_t chunk_size, int most_chunks, Path path,
                     ChunkRoom* room, Tally* tally, long long* offset)
{
    *tally = {0, 0, 0};
    *offset = from;
    size = after_last_blank(fd, from, size);
    if (size <= from)
        return false;
    // The tables are made in the room that the run took for them.
    // cppcheck-suppress [legacyUninitvar, unreadVariable]
    auto* r = new (room->bytes) Room{};
    Chunks* c = &r->chunks;
    c->fd = fd;
    c->path = path;
    c->from = from;
    c->joined_end = from;
    c->size = size;
    c->chunk = chunk_bytes(size - from, chunk_size, most_chunks);
    c->chunks = static_cast<int>((size - from + c->chunk - 1) / c->chunk);
    const int workers = std::min(threads, c->chunks);
    auto* buffers = static_cast<InputBuffer*>(
        std::malloc(sizeof(InputBuffer) * static_cast<std::size_t>(workers)));
    if (buffers == nullptr) { // the one-thread reading, from the start
        r->~Room();
        return false;
    }
    Work work{c, count, buffers, {0}};
    platform::run_on_threads(workers, take_chunks, &work);
    std::free(buffers);
    join(c, count); // what the other threads finished last
    const bool settled = after_threads(c, fd, count, all, &r->buffer, tally, offset);
    r->~Room();
    return settled;
}
