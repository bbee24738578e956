// A stream (a pipe, a socket, a FILE that is no regular file) read on several threads. One
// thread at a time reads the next block: what the block before left of a token it cut, then
// bytes from the stream, as many as come at once, up to block_size more; the block is cut
// after its last blank, and what follows goes on to the next. The other threads parse the
// blocks, each in place, a value tally for each; the tallies are joined in order. The reading
// settles at the first block that holds the n-th value (read again for exactly the values
// still wanted), or that holds what the one-thread reading would refuse, or that ends the
// input: so every answer, refusal and position in a refusal is that reading's. Where no blank
// comes in a whole block (a token longer than a block), the one-thread reading goes on from
// that block with the values before it. The stream is read only as its bytes come, so that a
// writer that waits for the answer before it closes the stream gets it.
#pragma once

#include "values.h"

#include <cstddef>
#include <cstdint>

// Reads values from in, which reads a stream with no file after it and has read at least the
// byte after the count (with all, its first byte), on threads threads, into *tally, until
// tally->read is count, as above: *got is what read_values returns on the same input, but
// with all (count is then kMostValues) Read::ok only where a token follows the last value,
// and else Read::end where the input ends. False, with nothing read, where there is no memory
// for the blocks. Domain: platform::kParallelFiles.
// hooks are called as values.h says.
bool read_stream_on_threads(Input* in, std::int32_t count, bool all, int threads,
                            std::size_t block_size, Path path, const ThreadHooks& hooks,
                            Tally* tally, Read* got);
