#include "dsp/cpu_features.h"

namespace fennomar {

const bool kProcessorHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// The compiler's feature reading counts an AVX-512 feature only where the system saves the
// registers it needs.
const bool kProcessorHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
           __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace fennomar
