// The one place where the processor is asked what it has.
#include "platform.h"

namespace platform {

Features processor_features()
{
    Features features{};
#if defined(__x86_64__)
    features.avx2 = __builtin_cpu_supports("avx2") != 0;
    features.bmi1 = __builtin_cpu_supports("bmi") != 0;
    features.bmi2 = __builtin_cpu_supports("bmi2") != 0;
    features.avx512f = __builtin_cpu_supports("avx512f") != 0;
    features.avx512bw = __builtin_cpu_supports("avx512bw") != 0;
#endif
    return features;
}

} // namespace platform
