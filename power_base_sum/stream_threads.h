// A stream (a pipe, a socket, a FILE that is no regular file) read on several threads, block by
// block as its bytes come, with every answer, refusal and position the one-thread reading's
// (docs/design.md, "A pipe on every core", tells how).
#pragma once

#include "values.h"

#include <cstddef>
#include <cstdint>

// Reads values from in, which reads a stream with no file after it and has read at least the
// byte after the count (with all, its first byte), on threads threads, into *tally, until
// tally->read is count: *got is what read_values returns on the same input, but
// with all (count is then kMostValues) Read::ok only where a token follows the last value,
// and else Read::end where the input ends. False, with nothing read, where there is no memory
// for the blocks. Domain: platform::kPositionedReads.
// hooks are called as values.h says.
bool read_stream_on_threads(Input* in, std::int32_t count, bool all, int threads,
                            std::size_t block_size, Path path, const ThreadHooks& hooks,
                            Tally* tally, Read* got);
