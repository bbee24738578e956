#include "file_input.h"

#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

JoinedFiles* files_of(Input* in)
{
    return static_cast<JoinedFiles*>(in->source.context);
}

// Moves on to the next file: true when it is open. Domain: files->left > 0.
bool open_next(JoinedFiles* files, Input* in)
{
    if (files->owned)
        platform::close_file(in->fd);
    const char* name = *files->files++;
    --files->left;
    files->owned = std::strcmp(name, "-") != 0;
    in->name = files->owned ? name : nullptr;
    in->fd = files->owned ? platform::open_file(name) : files->standard_input;
    if (files->left == 0)
        in->source.after_file = nullptr; // nothing follows the last file
    if (in->fd < 0) {
        files->owned = false;
        in->error = errno;
        return false;
    }
    return true;
}

// After each file but the last (the last has no after_file), a blank; then the next file.
FileEnd after_joined_file(Input* in)
{
    JoinedFiles* files = files_of(in);
    if (!files->file_ended) {
        files->file_ended = true;
        return FileEnd::blank_between;
    }
    files->file_ended = false;
    return open_next(files, in) ? FileEnd::next_file : FileEnd::input_ends;
}

// The next positioned read of a file range, which ends it at the first blank at or after cut.
long read_range_piece(Input* in, char* to, std::size_t room)
{
    auto* range = static_cast<FileRange*>(in->source.context);
    const auto size =
        static_cast<std::size_t>(std::min(static_cast<long long>(room), range->stop - range->next));
    long n = size == 0 ? 0 : platform::read_bytes_at(in->fd, to, size, range->next);
    if (n > 0 && n > range->cut - range->next) { // the read holds bytes at or after cut
        const long long from = std::max(0LL, range->cut - range->next);
        const auto blank = static_cast<long>(find_blank(to + from, to + n) - to);
        if (blank != n) {
            n = blank;
            range->stop = range->next + blank;
        }
    }
    if (n > 0)
        range->next += n;
    return n;
}

} // namespace

Input input_from_files(char* const* names, int count, int standard_input, JoinedFiles* files,
                       InputBuffer* buffer, std::size_t block)
{
    *files = {names, count, standard_input, false, false};
    Input in = empty_input(-1, buffer, block);
    in.at_start = true;
    in.source = {nullptr, after_joined_file, files};
    open_next(files, &in);
    return in;
}

void close_files(JoinedFiles* files, Input* in)
{
    if (files->owned)
        platform::close_file(in->fd);
    files->owned = false;
}

Input input_from_file_range(int fd, long long from, long long to, FileRange* range,
                            InputBuffer* buffer)
{
    *range = {from, to, to};
    Input in = empty_input(fd, buffer, kReadBlock);
    in.source = {read_range_piece, nullptr, range};
    return in;
}

Input input_from_file_chunk(int fd, long long from, long long cut, long long size, FileRange* range,
                            InputBuffer* buffer)
{
    Input in = input_from_file_range(fd, from, size, range, buffer);
    range->cut = cut;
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
