// power_base_sum's ways of reading its input, on the rules of common/input.h: FILE operands
// joined as one input, a piece of a regular file read with positioned reads (the file's
// chunks on threads), and a block of bytes already read; and what a run does with a file
// after it (moves the reading on, finds the line of a refusal).
#pragma once

#include "input.h"

// FILE operands read one after another, with a blank between each two of them, so that no
// number is cut across two; "-" reads standard_input. Each file is opened when the one before
// it ends, and closed then.
struct JoinedFiles {
    char* const* files; // the files still to open
    int left;
    int standard_input;
    bool owned;      // the input's descriptor was opened here, and is closed here
    bool file_ended; // the file read has ended, and the blank after it was given
};

// An input that reads the count files; a file that cannot be opened stops the reading with its
// errno, as a read would. Domain: count >= 1; *files outlives the input.
Input input_from_files(char* const* names, int count, int standard_input, JoinedFiles* files,
                       InputBuffer* buffer, std::size_t block = kReadBlock);

// Closes the file that the input was reading, where it opened it.
void close_files(JoinedFiles* files, Input* in);

// A piece of a regular file read with positioned reads, which leave the descriptor's position
// where it is: from next up to stop, or up to the first blank at or after cut, where a read
// finds one.
struct FileRange {
    long long next, stop, cut;
};

// An input that reads the bytes from..to - 1 of the regular file fd: a piece of a file that
// several threads read at once. Domain: platform::kPositionedReads; *range outlives the input.
Input input_from_file_range(int fd, long long from, long long to, FileRange* range,
                            InputBuffer* buffer);

// An input that reads the regular file fd of size bytes from offset from on, as
// input_from_file_range does, up to the first blank at or after offset cut: the bytes of a
// file's chunk that ends at cut, with the token that crosses cut. Found as the bytes are read,
// so that a token that crosses many chunks is read once. Domain: as input_from_file_range.
Input input_from_file_chunk(int fd, long long from, long long cut, long long size, FileRange* range,
                            InputBuffer* buffer);

// The offset in the file of the next byte to use of an input from a file range or chunk;
// once the input is used up, where it ended.
inline long long file_position(const FileRange* range, const Input* in)
{
    return range->next - (in->read_end - in->at);
}

// An input that reads the size bytes at data where they stand, with no copy, and then ends;
// where error is not 0, it fails with that errno there instead, as if a read had failed just
// after them. Domain: the kFrontSlack bytes before data and the kBackSlack bytes after
// data + size may be read, and data[size] is '\0'.
Input input_in_place(char* data, std::size_t size, int error);

// Moves the reading on to offset of the regular file that in reads, whose descriptor stands
// at position, skipping the bytes before it: read from where the blocks would have been read
// had every byte been (position, position + block, ...), so that the reading goes on as if
// it had. Domain: an input from a regular file that has passed any byte-order mark, whose
// buffer holds the bytes up to position; offset at or after the next byte to use.
void read_on_from(Input* in, long long position, long long offset);

// The line, from 1, where the next byte to use stands in the file that in reads, counted by
// reading the file again from its start (so only a refusal pays for it); 0 where in reads no
// named regular file. The file's position is left where it was.
long long line_in_file(const Input* in);
