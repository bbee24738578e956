// power_base_sum: reads n and n integers, replaces each perfect power (of its low 32 bits) by
// its base, prints the sum and then the number of non-powers.
#pragma once

#include <cstdio>

// One whole run: reads from in, writes the sum to out and then "N nonpowers" to err, and
// returns the exit status: 0, or 1 after a one-line refusal on err and nothing on out.
int run_power_base_sum(std::FILE* in, std::FILE* out, std::FILE* err);
