// power_base_sum on standard input, its reading path named by the first argument (portable,
// sse2 or avx2), so that the benchmark compares the paths on one processor. Built for
// the benchmark only; status 2 for a path that this build or this processor does not have.
#include "power_base_sum.h"

#include <cstdio>
#include <cstring>
#include <iterator>

int main(int argc, char** argv)
{
    const char* const names[] = {"portable", "sse2", "avx2"};
    const ReaderPath paths[] = {ReaderPath::portable, ReaderPath::sse2, ReaderPath::avx2};
    for (std::size_t i = 0; argc == 2 && i < std::size(names); ++i) {
        if (std::strcmp(argv[1], names[i]) == 0 && reader_path_available(paths[i])) {
            RunSettings settings;
            settings.path = paths[i];
            return run_power_base_sum(0, stdout, stderr, settings);
        }
    }
    std::fprintf(stderr, "usage: power_base_sum_on_path portable|sse2|avx2 < input\n");
    return 2;
}
