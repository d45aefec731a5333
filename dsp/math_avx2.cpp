// The lane sine and cosine in AVX2 registers. Built with -mavx2 (no FMA: the arithmetic stays that of
// the baseline); called only after the processor reported AVX2.
#include "dsp/avx2_unit.h"
#include "dsp/math_lanes.h"

namespace fennomar {

void cosineLanesAvx2(const float* x, float* out, int32_t count) { sineLanesIn<Avx2Tag, 1>(x, out, count); }
void sineLanesAvx2(const float* x, float* out, int32_t count) { sineLanesIn<Avx2Tag, 0>(x, out, count); }
void cosineLanesBoundedAvx2(const float* x, float* out, int32_t count) {
    boundedCosineLanes<Avx2Tag, 4>(x, out, count);
}

}  // namespace fennomar
