// power_base_sum on standard input, its reading path named by the first argument (a name of
// the table of paths), so that the benchmark compares the paths on one processor. Built for
// the benchmark only; status 2 for a path that this build or this processor does not have.
#include "power_base_sum.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (const ReaderPath& path : reader_paths()) {
        if (argc == 2 && std::strcmp(argv[1], path.name) == 0 &&
            platform::has_all(platform::processor_features(), path.needs)) {
            RunSettings settings;
            settings.path = &path;
            return run_power_base_sum(0, stdout, stderr, settings);
        }
    }
    std::fprintf(stderr, "usage: power_base_sum_on_path PATH < input, PATH one of:");
    for (const ReaderPath& path : reader_paths())
        std::fprintf(stderr, " %s", path.name);
    std::fprintf(stderr, "\n");
    return 2;
}
