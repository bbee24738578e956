// The one place where the processor is asked what it has.
#include "platform.h"

namespace platform {

Features processor_features()
{
    Features features = 0;
#if defined(__x86_64__)
    // Each set's bit, where the processor has the set.
    const auto bit = [](int has, Features set) { return set * static_cast<Features>(has != 0); };
    features |= bit(__builtin_cpu_supports("avx2"), kAvx2);
    features |= bit(__builtin_cpu_supports("bmi"), kBmi1);
    features |= bit(__builtin_cpu_supports("bmi2"), kBmi2);
    features |= bit(__builtin_cpu_supports("avx512f"), kAvx512f);
    features |= bit(__builtin_cpu_supports("avx512bw"), kAvx512bw);
#endif
    return features;
}

} // namespace platform
