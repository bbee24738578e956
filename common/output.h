// What both programs write besides their answers, in one place: the one line of a refusal,
// and the check of both output streams at exit.
#pragma once

#include <cstdio>

// Writes "PROGRAM: " and the message that format and its arguments make, then a line end, on
// err; returns 1, the exit status of a refusal. Domain: format a printf format that takes
// arguments as given (a literal, at every call).
template <typename... Arguments>
int refuse(std::FILE* err, const char* program, const char* format, Arguments... arguments)
{
    std::fprintf(err, "%s: ", program);
    if constexpr (sizeof...(Arguments) == 0)
        std::fputs(format, err);
    else
        std::fprintf(err, format, arguments...);
    std::fputc('\n', err);
    return 1;
}

// The reason close_stream gives for a write that failed before it was called: stdio keeps no
// errno of its own, and the one that the failure set may have been overwritten since.
constexpr int kReasonUnknown = -1;

// Closes a stream and says whether everything meant for it was written: 0, or the errno of
// the flush or close that failed, or kReasonUnknown. A stream that was closed before the
// program started is no failure when nothing was meant for it: its flush has nothing to
// write, and only the close finds the descriptor gone.
int close_stream(std::FILE* stream);

// Both streams (standard output and error, as out and err) are checked once, at the very end,
// so that the order in which the lines reach them stays what the default buffering makes it:
// a failure of out gets its line on err ("PROGRAM: write error", and the reason where one is
// known) and the status 1. Standard error carries half of the answer; when it cannot be
// written, nothing more can be said, but the status tells. Returns the exit status.
int finish(const char* program, int status, std::FILE* out, std::FILE* err);
