// The sweep's weights in AVX-512 registers. Built with -mavx512f -mavx512vl -mavx512dq (no FMA:
// the arithmetic stays that of the baseline); called only after the processor reported those
// features.
#include "dsp/scanner_lanes.h"

#if !defined(__AVX512F__)
#error "this unit is built with -mavx512f"
#endif

namespace fennomar {

namespace {
struct Avx512Tag {};
}  // namespace

bool sweepWeightsAvx512(const float* phases, int32_t count, int32_t* tap, float* weight, float* next) {
    return sweepWeightsIn<Avx512Tag>(phases, count, tap, weight, next);
}

}  // namespace fennomar
