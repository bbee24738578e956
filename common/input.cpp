#include "input.h"

#include "output.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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

namespace {

// The next piece of the input into in->data from have on: the count, 0 at the end, or -1
// with errno set.
long read_piece(Input* in, std::size_t have)
{
    char* to = in->data + have;
    const std::size_t room = std::min(in->block, kReadBlock - have);
    if (in->text_left == 0 && in->source.read_piece != nullptr)
        return in->source.read_piece(in, to, room);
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
    return in;
}

Input input_from_text(const char* text, std::size_t size, InputBuffer* buffer)
{
    Input in = empty_input(-1, buffer, kReadBlock);
    in.text = text;
    in.text_left = size;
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
            const FileEnd next =
                in->source.after_file != nullptr ? in->source.after_file(in) : FileEnd::input_ends;
            if (next == FileEnd::blank_between) { // the end of a file ends a token
                in->data[0] = '\n';
                take(in, 1, 0);
                in->between = true;
                return true;
            }
            if (next == FileEnd::next_file)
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

void hand_back_unread(Input* in)
{
    if (in->read_end != in->at && !in->between) // that blank was read from no file
        platform::seek_by(in->fd, in->at - in->read_end);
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
