// power_base_sum's reader. Every path reads the same grammar, and gives the same values,
// refusals and input offsets:
//  - a number is optional blanks (space, \t, \n, \v, \f, \r), an optional sign, one or more
//    decimal digits, then a blank, which is used up with it, or the end of input;
//  - anything else where a number should be is refused, as is a number outside its range;
//  - nothing after the blank that ends the last number needed is used.
// The exact reader (read_integer, common/integer.h) reads any input, block by block. The vector
// paths (reader_sse2.cpp, reader_avx2.cpp, reader_avx512.cpp) read only the common form, a sign or
// nothing, 1 to 19 digits and a blank, all inside the block at hand, within the signed 64-bit
// range, and stop before anything else, which the exact reader then reads.
#pragma once

#include "input.h"
#include "integer.h"
#include "word.h"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef POWER_BASE_SUM_VECTOR
// The vector paths: each reads values in the common form only, at most `most` of them, into
// values, and returns how many it read; it stops before the first one in any other form, or
// at the end of the block, leaving it to read_integer.
std::int32_t read_common_values_sse2(Input* in, std::int32_t* values, std::int32_t most);
std::int32_t read_common_values_avx2(Input* in, std::int32_t* values, std::int32_t most);
std::int32_t read_common_values_avx512(Input* in, std::int32_t* values, std::int32_t most);
#endif
