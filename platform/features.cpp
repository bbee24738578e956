// The one place where the processor is asked what it has: three questions (cpuid) and the
// system's saved register state (xgetbv), since each question costs microseconds where a
// hypervisor answers it.
#include "platform.h"

#include <cstdint>

namespace platform {

#if defined(__x86_64__)
namespace {

struct Registers {
    std::uint32_t a, b, c, d;
};

Registers cpuid(std::uint32_t leaf)
{
    Registers r{0, 0, 0, 0};
    __asm__("cpuid" : "=a"(r.a), "=b"(r.b), "=c"(r.c), "=d"(r.d) : "a"(leaf), "c"(0));
    return r;
}

// The register state that the system saves: bits 1 and 2 for the 256-bit registers, 5 to 7
// for the 512-bit ones and the masks.
std::uint64_t saved_state()
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t{high} << 32) | low;
}

bool has_bit(std::uint32_t word, int bit)
{
    return ((word >> bit) & 1u) != 0;
}

} // namespace
#endif

Features processor_features()
{
    Features features = 0;
#if defined(__x86_64__)
    // Leaf 7 exists where the highest leaf is 7 or more; else its answer means nothing.
    const auto has_leaf_7 = static_cast<std::uint32_t>(cpuid(0).a >= 7);
    const Registers leaf_7 = cpuid(7);
    const std::uint32_t sets = leaf_7.b & (0u - has_leaf_7);
    const std::uint32_t more_sets = leaf_7.c & (0u - has_leaf_7);
    // The vector sets count only where the system saves their registers: xgetbv exists where
    // leaf 1 says so (bit 27).
    const std::uint32_t leaf_1 = cpuid(1).c;
    std::uint64_t state = 0;
    if (has_bit(leaf_1, 27))
        state = saved_state();
    const bool wide = (state & 0x6) == 0x6;
    const bool widest = wide & ((state & 0xe0) == 0xe0);
    const auto bit = [](bool has, Features set) { return set * static_cast<Features>(has); };
    features |= bit(wide & has_bit(sets, 5), kAvx2);
    features |= bit(has_bit(sets, 3), kBmi1);
    features |= bit(has_bit(sets, 8), kBmi2);
    features |= bit(widest & has_bit(sets, 16), kAvx512f);
    features |= bit(widest & has_bit(sets, 30), kAvx512bw);
    features |= bit(widest & has_bit(sets, 31), kAvx512vl);
    features |= bit(widest & has_bit(more_sets, 1), kAvx512vbmi);
    features |= bit(widest & has_bit(more_sets, 6), kAvx512vbmi2);
    features |= bit(has_bit(leaf_1, 23), kPopcnt);
#endif
    return features;
}

} // namespace platform
