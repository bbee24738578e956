// The input of both programs: a descriptor, text in memory (for operands), or a source of
// bytes that a program adds (its pieces, its files one after another), read in blocks, with
// one set of rules for every program:
//  - the blanks between tokens are space, \t, \n, \v, \f and \r;
//  - an interrupted read is made again, and an input opened non-blocking that has no data
//    yet is waited for, so that such an input gives the answer that a pipe would;
//  - a read that fails is no end of input: it stops the reading with its errno;
//  - one UTF-8 byte-order mark at the very start of the input, and of each file of a source
//    of files, is skipped, and an input or a file that begins with a UTF-16 one is refused
//    (kUtf16Input), as Windows editors write them;
//  - the end of each file of a source of files ends a token, as a blank does;
//  - where a Ctrl-Z byte ends the input (Windows), nothing from it on is used;
//  - bytes read beyond the last one used are handed back where the input can seek, so that
//    whoever reads it next starts just after it.
#pragma once

#include "word.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Input is read in blocks of at most this many bytes.
constexpr std::size_t kReadBlock = 65'536;

// Room for one block, then a NUL that ends every scan of digits or blanks at the end of the
// data, so that only a byte that stops a scan needs a look at the end. Slack on both sides
// lets a word or a vector be loaded at any byte of the data, and up to 16 bytes before it:
// bytes outside the data are never used, and a load that holds the NUL is not all digits.
constexpr std::size_t kFrontSlack = 16;
constexpr std::size_t kBackSlack = 64;
struct InputBuffer {
    char bytes[kFrontSlack + kReadBlock + kBackSlack];
};

struct Input;

// What follows the end of a file, as a source of files says: the input ends (or failed to
// open the next, with in->error set), a blank of no file's comes between two, or the next
// file is open.
enum class FileEnd { input_ends, blank_between, next_file };

// Where an input's bytes come from, where they are not plain reads of its descriptor:
// read_piece, in place of a read, gives the next bytes into to (at most room): their count, 0
// at the end, or -1 with errno set; after_file says what follows the end of a file, and is
// nullptr where nothing follows the file read now. Either may be nullptr; context is theirs.
struct Source {
    long (*read_piece)(Input* in, char* to, std::size_t room);
    FileEnd (*after_file)(Input* in);
    void* context;
};

struct Input {
    int fd;                // the descriptor read, or -1 for text in memory
    const char* text;      // text not yet in the buffer, before what fd gives (if fd is not -1)
    std::size_t text_left; // its length
    std::size_t block;     // the size of each read, 1 to kReadBlock
    char* data;            // where each block goes, inside the buffer
    const char* at;        // the next byte to use
    const char* end;       // just after the last byte of data; *end is the NUL
    const char* read_end;  // just after the last byte read: end, unless a byte ended the input
    bool ended;            // the end of input was met; it is not read again
    int error;             // errno of a read that failed, kUtf16Input, or 0
    bool at_start;         // nothing read yet of the input or of its file: a mark may come
    bool between;          // the block is a blank between two files, which no file holds
    const char* name;      // the file that fd reads, or nullptr for standard input
    Source source;
};

// in->error for an input that begins with a UTF-16 byte-order mark.
constexpr int kUtf16Input = -1;

// An input with nothing read yet that reads fd, block bytes at a time (clamped to
// 1..kReadBlock), into buffer; no mark is looked for until at_start is set.
Input empty_input(int fd, InputBuffer* buffer, std::size_t block);

// An input that reads fd, block bytes at a time (clamped to 1..kReadBlock), into buffer.
Input input_from_fd(int fd, InputBuffer* buffer, std::size_t block = kReadBlock);

// An input that reads the size bytes of text, as a file holding them would be read.
Input input_from_text(const char* text, std::size_t size, InputBuffer* buffer);

// What the first n bytes of an input say of its encoding: a UTF-8 byte-order mark (3 bytes),
// a UTF-16 one (2), none, or unknown while they are too few to tell. Domain: n >= 1.
enum class Mark { none, utf8, utf16, unknown };
Mark byte_order_mark(const char* bytes, std::size_t n);

// Reads the next block. False at the end of input or on a read error (in->error is set).
bool refill(Input* in);

// Makes the size bytes at text, read from in's descriptor elsewhere, the next that in gives,
// before the rest of the descriptor. Domain: in reads a descriptor, with no file after it;
// every byte that in read is used; text outlives in's reading.
void put_back_in_front(Input* in, const char* text, std::size_t size);

// Hands back the bytes read beyond the last one used, where the input can seek. A pipe
// cannot; its rest is lost, as with stdio. Domain: an input from a descriptor or a source of
// files.
void hand_back_unread(Input* in);

// Writes the one line of program for a read that failed: "PROGRAM: read error: REASON" for
// standard input, "PROGRAM: FILE: REASON" for a file, and the advice to save text as UTF-8 for
// UTF-16 input. Domain: in->error != 0.
void report_input_failure(std::FILE* err, const char* program, const Input* in);

// The blanks of formatted input: space, \t, \n, \v, \f, \r.
inline bool is_blank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The first byte c of p..end with stops(c), or end. Eight bytes at a time while none of them
// is below '!': long tokens pass at a fraction of a step a byte. Domain: stops(c) is false for
// every c from '!' up.
template <typename Stops> const char* find_control(const char* p, const char* end, Stops stops)
{
    for (;;) {
        for (; end - p >= 8; p += 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (((w - 0x21 * kEachByte) & ~w & 0x80 * kEachByte) != 0)
                break; // some byte is below 0x21
        }
        const char* stop = end - p >= 8 ? p + 8 : end;
        for (; p != stop; ++p) {
            if (stops(static_cast<unsigned char>(*p)))
                return p;
        }
        if (p == end)
            return end;
    }
}

// The first blank in p..end, or end.
inline const char* find_blank(const char* p, const char* end)
{
    return find_control(p, end, [](int c) { return is_blank(c); });
}

// The byte at the reading position, or EOF when the input is used up or failed.
inline int peek(Input* in)
{
    if (in->at == in->end && !refill(in))
        return EOF;
    return static_cast<unsigned char>(*in->at);
}

// Moves past blanks; returns the byte after them, unused, or EOF as peek.
inline int skip_blanks(Input* in)
{
    for (;;) {
        const char* p = in->at;
        while (is_blank(static_cast<unsigned char>(*p)))
            ++p; // the NUL after the data ends this loop
        in->at = p;
        if (p != in->end)
            return static_cast<unsigned char>(*p);
        if (!refill(in))
            return EOF;
    }
}
