// The SSE2 path of the reader: one value at a time, as the one-value reader takes it.
#include "reader_sse2.h"

std::int32_t read_common_values_sse2(Input* in, std::int32_t* values, std::int32_t most)
{
    const char* p = in->at;
    std::int32_t got = 0;
    int digits = 0;
    while (got < most && reader_sse2::read_one(&p, &values[got], &digits))
        ++got;
    in->at = p;
    return got;
}
