// The sweep's weights in AVX-512 registers. Built with -mavx512f -mavx512vl -mavx512dq (no FMA:
// the arithmetic stays that of the baseline); called only after the processor reported those
// features.
#include "dsp/avx512_unit.h"
#include "dsp/scanner_lanes.h"

namespace fennomar {

bool sweepWeightsAvx512(const float* phases, int32_t count, int32_t* tap, float* weight, float* next) {
    return sweepWeightsIn<Avx512Tag, 8>(phases, count, tap, weight, next);
}

}  // namespace fennomar
