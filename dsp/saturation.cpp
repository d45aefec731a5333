/*
 * Fills the clipper's arctangent table and clips buffers through the lane form of the path in use.
 */
#include "dsp/saturation.h"

#include <cmath>

#include "dsp/math.h"
#include "dsp/saturation_lanes.h"

namespace fennomar {

void buildShaperTable(float* table, int32_t size) {
    // With 1024 entries, step() reads at |x * drive| * 153.6, which gives atan(0.75 * |x *
    // drive|).
    for (int32_t i = 0; i < size; ++i) table[i] = arctangent(static_cast<float>(i) * 0.0048828125f) * 0.8401314f;
}

void saturateLanesBaseline(const SaturationRun& r, const float* in, float* out, int32_t count) {
    saturateLanesIn<BaselineTag, 4>(r, in, out, count);
}

// Entries follow VoicePath's order, since of() indexes by path minus one.
constexpr PathForms<SaturateForm> kSaturateForms{
    "saturation lanes", {saturateLanesBaseline, saturateLanesBaseline, saturateLanesAvx2, saturateLanesAvx512}};

void saturateLanes(const SaturationRun& r, const float* in, float* out, int32_t count) {
    kSaturateForms.inUse()(r, in, out, count);
}

void saturate(const float* table, int32_t size, float drive, float* buffer, int32_t count) {
    const SaturationRun run = startRun(table, size, drive);
    // A run that is off holds a null table, which the lanes would read unchecked.
    if (!run.on) return;
    saturateLanes(run, buffer, buffer, count);
}

}  // namespace fennomar
