// The bounded lane cosine in AVX-512 registers, eight doubles at a time. Built with -mavx512f
// -mavx512vl -mavx512dq (no FMA: the arithmetic stays that of the baseline); called only after
// the processor reported those features.
#include "dsp/math_lanes.h"

#if !defined(__AVX512F__) || !defined(__AVX512DQ__)
#error "this unit is built with -mavx512f -mavx512dq"
#endif

namespace fennomar {

namespace {
struct Avx512Tag {};
}  // namespace

void cosineLanesBoundedAvx512(const float* x, float* out, int32_t count) {
    boundedCosineLanes8<Avx512Tag>(x, out, count);
}

}  // namespace fennomar
