#include "dsp/cpu_features.h"

namespace fennomar {

const bool kProcessorHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace fennomar
