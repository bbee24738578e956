/*
 * Fills an Input with the next block from its descriptor, retrying until bytes come, the input
 * ends or an error is kept in it.
 */
#include "reader.h"

char reader_storage[kFrontSlack + kReadBlock + kBackSlack];

bool refill(Input* in)
{
    while (!in->ended && in->error == 0) {
        const long n = platform::read_bytes(in->fd, buffer, in->block);
        if (n > 0) {
            in->at = buffer;
            in->read_end = buffer + n;
            in->end = in->read_end;
            if (platform::kCtrlZEndsInput) {
                const void* stop =
                    std::memchr(buffer, platform::kCtrlZ, static_cast<std::size_t>(n));
                if (stop != nullptr) {
                    in->end = static_cast<const char*>(stop);
                    in->ended = true;
                }
            }
            // Neither blank nor digit, this NUL stops the scans in read_one, which check no
            // bounds.
            buffer[in->end - buffer] = '\0';
            // False here only when Ctrl-Z is the block's first byte, with ended already set.
            return in->end != buffer;
        }
        if (n == 0)
            in->ended = true;
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            platform::wait_until_readable(in->fd);
        else if (errno != EINTR)
            in->error = errno;
    }
    return false;
}
