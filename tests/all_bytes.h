// Every byte that an input gives, one peek at a time.
#pragma once

#include "input.h"

#include <string>

inline std::string all_bytes(Input* in)
{
    std::string bytes;
    for (int c = peek(in); c != EOF; c = peek(in)) {
        bytes += static_cast<char>(c);
        ++in->at;
    }
    return bytes;
}
