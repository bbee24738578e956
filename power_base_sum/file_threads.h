// A regular file read on several threads: the values after the reading position up to the
// file's last blank (a number that the file's end cuts is left to the one-thread reading,
// which reads it as the file is then, however it has grown), cut into chunks of chunk_bytes
// bytes, each moved on to the first blank at or after
// its start, so that every number lies whole in one chunk, and read on past its end to the first
// blank after it. The threads take the chunks one at a time, each read by positioned reads into a
// buffer of its own and tallied. This thread, between its chunks, joins the tallies of the chunks
// done, in order, and stops the taking of chunks at the one that holds the n-th value, which is
// then read again from its start for exactly the values still wanted (unless the n-th is its last);
// the file is left just after the blank that ends the n-th. Anything that the one-thread reading
// would refuse before it, or a file that ends before it, hands the run to that reading, which goes
// on after the chunks joined before: so every answer, refusal and offset is that reading's. This
// only makes the run faster.
#pragma once

#include "values.h"

#include <cstddef>
#include <cstdint>

// The most chunks that a file is cut into: the size of the threads' tables.
constexpr int kMostChunks = 1024;

// The size of each chunk of a span of bytes bytes: chunk_size, or the least size that cuts it
// into at most most_chunks chunks where chunk_size would make more.
// Domain: bytes >= 1, chunk_size >= 1, 1 <= most_chunks <= kMostChunks.
long long chunk_bytes(long long bytes, std::size_t chunk_size, int most_chunks);

// Room for the tables of the threads and for the reading of the chunk that holds the n-th
// value, taken with the run's other buffers, so that the reading allocates nothing but each
// thread's buffer.
struct ChunkRoom {
    alignas(64) unsigned char bytes[40'000 + sizeof(InputBuffer)];
};

// Reads the count values after offset from of the regular file fd of size bytes, as above,
// on threads threads, into *tally: true with the offset just after the last one's blank in
// *offset; false where the one-thread reading must go on from offset *offset, with the values
// before it in *tally. With all, every value up to the end of the file, where there are fewer
// than count. Domain: platform::kParallelFiles, chunk_size and most_chunks as chunk_bytes's.
bool read_on_threads(int fd, long long from, long long size, std::int32_t count, bool all,
                     int threads, std::size_t chunk_size, int most_chunks, Path path,
                     ChunkRoom* room, Tally* tally, long long* offset);
