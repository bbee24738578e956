// A regular file read on several threads, chunk by chunk with positioned reads, with every
// answer, refusal and offset the one-thread reading's (docs/design.md, "A regular file on every
// core", tells how).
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

// Reads the count values after offset from of the regular file fd of size bytes up to its last
// blank, in chunks of chunk_bytes bytes, on threads threads, into *tally: true with the offset just
// after the last one's blank in *offset; false where the one-thread reading must go on from offset
// *offset, with the values before it in *tally (none read where there is no memory for the
// threads' buffers). With all, every value up to the end of the file, where there are fewer than
// count. Domain: platform::kPositionedReads, chunk_size and most_chunks as chunk_bytes's.
bool read_on_threads(int fd, long long from, long long size, std::int32_t count, bool all,
                     int threads, std::size_t chunk_size, int most_chunks, Path path,
                     ChunkRoom* room, Tally* tally, long long* offset);
