#include "input.h"

#include "output.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

Input empty_input(int fd, InputBuffer* buffer, std::size_t block)
{
    // Only the place of the data is taken here; no byte of it is read before it is written.
    // cppcheck-suppress ctuuninitvar
    char* data = buffer->bytes + kFrontSlack;
    data[0] = '\0'; // nothing read yet: the end of the data is at the start
    Input in{};
    in.fd = fd;
    in.block = std::clamp<std::size_t>(block, 1, kReadBlock);
    in.data = data;
    in.at = data;
    in.end = data;
    in.read_end = data;
    return in;
}

// The next piece of the input into in->data from have on: the count, 0 at the end, or -1
// with errno set.
long read_piece(Input* in, std::size_t have)
{
    char* to = in->data + have;
    const std::size_t room = std::min(in->block, kReadBlock - have);
    if (in->positioned) {
        const auto size =
            static_cast<std::size_t>(std::min(static_cast<long long>(room), in->stop - in->next));
        long n = size == 0 ? 0 : platform::read_bytes_at(in->fd, to, size, in->next);
        if (n > 0 && n > in->cut - in->next) { // the read holds bytes at or after cut
            const long long from = std::max(0LL, in->cut - in->next);
            const auto blank = static_cast<long>(find_blank(to + from, to + n) - to);
            if (blank != n) {
                n = blank;
                in->stop = in->next + blank;
            }
        }
        if (n > 0)
            in->next += n;
        return n;
    }
    if (in->fd >= 0 && in->text_left == 0)
        return platform::read_bytes(in->fd, to, room);
    const std::size_t n = std::min(room, in->text_left);
    std::memcpy(to, in->text, n);
    in->text += n;
    in->text_left -= n;
    return static_cast<long>(n);
}

} // namespace

Mark byte_order_mark(const char* bytes, std::size_t n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (std::memcmp(p, "\xEF\xBB\xBF", std::min<std::size_t>(n, 3)) == 0)
        return n >= 3 ? Mark::utf8 : Mark::unknown;
    if (n == 1)
        return p[0] == 0xFF || p[0] == 0xFE ? Mark::unknown : Mark::none;
    return (p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF) ? Mark::utf16
                                                                            : Mark::none;
}

namespace {

// Moves on to the next file, where there is one: true when it is open.
bool open_next(Input* in)
{
    if (in->files_left == 0)
        return false;
    if (in->owned)
        platform::close_file(in->fd);
    const char* name = *in->files++;
    --in->files_left;
    in->owned = std::strcmp(name, "-") != 0;
    in->name = in->owned ? name : nullptr;
    in->fd = in->owned ? platform::open_file(name) : in->standard_input;
    if (in->fd < 0) {
        in->owned = false;
        in->error = errno;
        return false;
    }
    return true;
}

// Makes the have bytes read into in->data, from skip on, the data: false when none are left.
bool take(Input* in, std::size_t have, std::size_t skip)
{
    in->between = false;
    in->at = in->data + skip;
    in->read_end = in->data + have;
    in->end = platform::text_end(in->at, in->read_end);
    in->ended = in->ended | (in->end != in->read_end); // a Ctrl-Z ends it (Windows)
    in->data[in->end - in->data] = '\0';
    return in->end != in->at;
}

} // namespace

Input input_from_fd(int fd, InputBuffer* buffer, std::size_t block)
{
    Input in = empty_input(fd, buffer, block);
    in.at_start = true;
    in.standard_input = fd;
    return in;
}

Input input_from_files(char* const* files, int count, int standard_input, InputBuffer* buffer,
                       std::size_t block)
{
    Input in = empty_input(-1, buffer, block);
    in.at_start = true;
    in.files = files;
    in.files_left = count;
    in.standard_input = standard_input;
    open_next(&in);
    return in;
}

Input input_from_text(const char* text, std::size_t size, InputBuffer* buffer)
{
    Input in = empty_input(-1, buffer, kReadBlock);
    in.text = text;
    in.text_left = size;
    return in;
}

Input input_from_file_range(int fd, long long from, long long to, InputBuffer* buffer)
{
    Input in = empty_input(fd, buffer, kReadBlock);
    in.positioned = true;
    in.next = from;
    in.stop = to;
    in.cut = to;
    return in;
}

Input input_from_file_chunk(int fd, long long from, long long cut, long long size,
                            InputBuffer* buffer)
{
    Input in = input_from_file_range(fd, from, size, buffer);
    in.cut = cut;
    return in;
}

Input input_in_place(char* data, std::size_t size, int error)
{
    Input in{};
    in.fd = -1;
    in.block = kReadBlock;
    in.data = data;
    in.at = data;
    in.end = data + size;
    in.read_end = in.end;
    in.ended = true;
    in.error = error;
    return in;
}

void put_back_in_front(Input* in, const char* text, std::size_t size)
{
    in->text = text;
    in->text_left = size;
}

bool refill(Input* in)
{
    // More than one read makes a block only at the start, while its bytes may begin a mark.
    std::size_t have = 0;
    while (!in->ended && in->error == 0) {
        const long n = read_piece(in, have);
        if (n > 0) {
            have += static_cast<std::size_t>(n);
            std::size_t skip = 0;
            if (in->at_start) {
                const Mark mark = byte_order_mark(in->data, have);
                if (mark == Mark::unknown)
                    continue;
                in->at_start = false;
                if (mark == Mark::utf16) {
                    in->error = kUtf16Input;
                    break;
                }
                skip = mark == Mark::utf8 ? 3 : 0;
            }
            if (take(in, have, skip))
                return true;
            have = 0; // the mark alone
        } else if (n == 0) {
            if (have > 0) { // the file ended in what could have begun a mark: its data
                in->at_start = false;
                break;
            }
            if (in->files_left > 0 && !in->file_ended) {
                // The end of a file ends a token: a blank of no file's stands between two.
                in->file_ended = true;
                in->data[0] = '\n';
                take(in, 1, 0);
                in->between = true;
                return true;
            }
            in->file_ended = false;
            if (open_next(in))
                in->at_start = true; // each file may begin with a mark
            else if (in->error == 0)
                in->ended = true;
        } else if (platform::would_block(errno)) {
            platform::wait_until_readable(in->fd);
        } else {
            in->error = errno; // an interrupted read was made again by the platform
        }
    }
    if (in->error != 0 || have == 0)
        return false;
    take(in, have, 0); // the input ended in what could have begun a mark, and is no Ctrl-Z
    return true;
}

void read_on_from(Input* in, long long position, long long offset)
{
    if (offset <= position) { // in the buffer
        in->at = in->read_end - (position - offset);
        return;
    }
    const auto skip =
        static_cast<std::size_t>((offset - position) % static_cast<long long>(in->block));
    platform::seek_to(in->fd, offset - static_cast<long long>(skip));
    in->at = in->data;
    in->end = in->data;
    in->read_end = in->data;
    in->data[0] = '\0';
    if (refill(in) && static_cast<std::size_t>(in->end - in->at) >= skip) {
        in->at += skip;
        return;
    }
    in->at = in->end; // the file has shrunk: it ends before offset now, and so does the reading
    platform::seek_to(in->fd, offset);
}

void hand_back_unread(Input* in)
{
    if (in->read_end != in->at && !in->between) // that blank was read from no file
        platform::seek_by(in->fd, in->at - in->read_end);
}

long long line_in_file(const Input* in)
{
    const long long position = in->name != nullptr ? platform::file_offset(in->fd) : -1;
    if (position < 0)
        return 0;
    const long long offset = position - (in->read_end - in->at);
    platform::seek_to(in->fd, 0);
    char piece[4096];
    long long line = 1;
    for (long long at = 0; at < offset;) {
        const auto want = static_cast<std::size_t>(std::min<long long>(sizeof piece, offset - at));
        const long n = platform::read_bytes(in->fd, piece, want);
        if (n <= 0) {
            line = 0; // the file has shrunk, or cannot be read again
            break;
        }
        line += std::count(piece, piece + n, '\n');
        at += n;
    }
    platform::seek_to(in->fd, position);
    return line;
}

void close_input(Input* in)
{
    if (in->owned)
        platform::close_file(in->fd);
    in->owned = false;
}

void report_input_failure(std::FILE* err, const char* program, const Input* in)
{
    const char* reason = in->error == kUtf16Input ? "UTF-16 text; save it as UTF-8 or ASCII"
                                                  : std::strerror(in->error);
    if (in->name != nullptr)
        refuse(err, program, "%s: %s", in->name, reason);
    else if (in->error == kUtf16Input)
        refuse(err, program, "standard input is %s", reason);
    else
        refuse(err, program, "read error: %s", reason);
}
