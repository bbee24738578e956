#include "input.h"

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

// The next piece of the input into in->data: the count, 0 at the end, or -1 with errno set.
long read_piece(Input* in)
{
    if (in->positioned) {
        const auto size = static_cast<std::size_t>(
            std::min(static_cast<long long>(in->block), in->stop - in->next));
        const long n = size == 0 ? 0 : platform::read_bytes_at(in->fd, in->data, size, in->next);
        if (n > 0)
            in->next += n;
        return n;
    }
    if (in->fd >= 0)
        return platform::read_bytes(in->fd, in->data, in->block);
    const std::size_t n = std::min(in->block, in->text_left);
    std::memcpy(in->data, in->text, n);
    in->text += n;
    in->text_left -= n;
    return static_cast<long>(n);
}

} // namespace

Input input_from_fd(int fd, InputBuffer* buffer, std::size_t block)
{
    return empty_input(fd, buffer, block);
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
    return in;
}

bool refill(Input* in)
{
    while (!in->ended && in->error == 0) {
        const long n = read_piece(in);
        if (n > 0) {
            in->at = in->data;
            in->read_end = in->data + n;
            in->end = in->read_end;
            if (platform::kCtrlZEndsInput) {
                const void* stop =
                    std::memchr(in->data, platform::kCtrlZ, static_cast<std::size_t>(n));
                if (stop != nullptr) {
                    in->end = static_cast<const char*>(stop);
                    in->ended = true;
                }
            }
            in->data[in->end - in->data] = '\0';
            return in->end != in->data;
        }
        if (n == 0)
            in->ended = true;
        else if (platform::would_block(errno))
            platform::wait_until_readable(in->fd);
        else if (errno != EINTR)
            in->error = errno;
    }
    return false;
}

void hand_back_unread(Input* in)
{
    if (in->read_end != in->at)
        platform::seek_by(in->fd, in->at - in->read_end);
}
