// The one place where the processor is asked what it has.
#include "platform.h"

namespace platform {

Features processor_features()
{
    Features features = 0;
#if defined(__x86_64__)
    features |= __builtin_cpu_supports("avx2") != 0 ? kAvx2 : 0;
    features |= __builtin_cpu_supports("bmi") != 0 ? kBmi1 : 0;
    features |= __builtin_cpu_supports("bmi2") != 0 ? kBmi2 : 0;
    features |= __builtin_cpu_supports("avx512f") != 0 ? kAvx512f : 0;
    features |= __builtin_cpu_supports("avx512bw") != 0 ? kAvx512bw : 0;
#endif
    return features;
}

} // namespace platform
