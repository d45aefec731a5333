// The clipper's lanes in AVX2 registers, the table entries fetched by gathers. Built with
// -mavx2 (no FMA: the arithmetic stays that of the baseline); called only after the processor
// reported AVX2.
#include "dsp/saturation_lanes.h"

#if !defined(__AVX2__)
#error "this unit is built with -mavx2"
#endif

namespace fennomar {

namespace {
struct Avx2Tag {};
}  // namespace

void saturateLanesAvx2(const SaturationRun& r, const float* in, float* out, int32_t count) {
    saturateLanesIn<Avx2Tag, 8>(r, in, out, count);
}

}  // namespace fennomar
