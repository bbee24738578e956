// The address space of a test's own process, for the tests that run code with too little of
// it left (Linux).
#pragma once

#ifdef __linux__
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

// What the process holds (VmSize of /proc/self/status), in KiB; 0 where it cannot be read.
inline long held_address_space_kib()
{
    long held = 0;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmSize:", 7) == 0)
            held = std::strtol(line + 7, nullptr, 10);
    std::fclose(status);
    return held;
}

// Limits the address space to kib KiB, the limit before in *before (set it again with
// setrlimit); false where the limit cannot be set.
inline bool limit_address_space(long kib, rlimit* before)
{
    if (getrlimit(RLIMIT_AS, before) != 0)
        return false;
    rlimit limited = *before;
    limited.rlim_cur = static_cast<rlim_t>(kib) * 1024;
    return setrlimit(RLIMIT_AS, &limited) == 0;
}
#endif
