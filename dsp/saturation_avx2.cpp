// The clipper's lanes in AVX2 registers, the table entries fetched by 64-bit loads. Built with
// -mavx2 (no FMA: the arithmetic stays that of the baseline); called only after the processor
// reported AVX2.
#include "dsp/avx2_unit.h"
#include "dsp/saturation_lanes.h"

namespace fennomar {

void saturateLanesAvx2(const SaturationRun& r, const float* in, float* out, int32_t count) {
    saturateLanesIn<Avx2Tag, 8>(r, in, out, count);
}

}  // namespace fennomar
