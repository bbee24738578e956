#include "output.h"

#include <cerrno>
#include <cstring>

namespace {

// The errno of a failed flush or close, or kReasonUnknown where the C library set none.
int known_reason(int error)
{
    return error != 0 ? error : kReasonUnknown;
}

} // namespace

int close_stream(std::FILE* stream)
{
    const bool failed_before = std::ferror(stream) != 0;
    // A C library may fail a flush for the error flag alone, and set no errno for it.
    errno = 0;
    if (std::fflush(stream) != 0) {
        const int reason = errno; // the write's own, whatever the close then sets
        std::fclose(stream);
        return known_reason(reason);
    }
    errno = 0;
    if (std::fclose(stream) != 0) {
        if (errno == EBADF && !failed_before)
            return 0;
        return known_reason(errno);
    }
    return failed_before ? kReasonUnknown : 0;
}

int finish(const char* program, int status, std::FILE* out, std::FILE* err)
{
    const int reason = close_stream(out);
    if (reason == kReasonUnknown)
        refuse(err, program, "write error");
    else if (reason != 0)
        refuse(err, program, "write error: %s", std::strerror(reason));
    if (reason != 0)
        status = 1;
    if (close_stream(err) != 0)
        status = 1;
    return status;
}
