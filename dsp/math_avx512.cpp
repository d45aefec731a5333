// The bounded lane cosine in AVX-512 registers, eight doubles at a time. Built with -mavx512f
// -mavx512vl -mavx512dq (no FMA: the arithmetic stays that of the baseline); called only after
// the processor reported those features.
#include "dsp/avx512_unit.h"
#include "dsp/math_lanes.h"

namespace fennomar {

void cosineLanesBoundedAvx512(const float* x, float* out, int32_t count) {
    boundedCosineLanes<Avx512Tag, 8>(x, out, count);
}

}  // namespace fennomar
