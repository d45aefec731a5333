#include "dsp/saturation.h"
#include "dsp/math.h"

#include <cmath>

namespace fennomar {

void buildShaperTable(float* table, int32_t size) {
    for (int32_t i = 0; i < size; ++i) table[i] = arctangent(static_cast<float>(i) * 0.0048828125f) * 0.8401314f;
}

void saturate(const float* table, int32_t size, float drive, float* buffer, int32_t count) {
    const SaturationRun run = startRun(table, size, drive);
    if (!run.on) return;
    for (int32_t n = 0; n < count; ++n) buffer[n] = step(run, buffer[n]);
}

}  // namespace fennomar
