#include "dsp/saturation.h"
#include "dsp/math.h"

#include <cmath>

namespace fennomar {

void buildShaperTable(float* table, int32_t size) {
    for (int32_t i = 0; i < size; ++i) table[i] = arctangent(static_cast<float>(i) * 0.0048828125f) * 0.8401314f;
}

void saturate(const float* table, int32_t size, float drive, float* buffer, int32_t count) {
    if (table == nullptr || size < 2) return;
    const float g = drive;
    const float last = table[size - 1];
    const float lastStep = table[size - 1] - table[size - 2];
    const float scale = static_cast<float>(size);
    const float lastEntry = static_cast<float>(size - 1);
    // trunc(u) < size - 2 exactly when u < size - 2, for u >= 0.
    const float inTable = static_cast<float>(size - 2);
    for (int32_t n = 0; n < count; ++n) {
        const float x = buffer[n];
        const float u = std::fabs(x * g) * 0.15f * scale;
        float y;
        if (u < inTable) {
            const int32_t i = static_cast<int32_t>(u);
            y = table[i] + (table[i + 1] - table[i]) * (u - static_cast<float>(i));
        } else if (u >= inTable) {
            y = last + lastStep * (u - lastEntry);
        } else {
            // NaN: index 0, as the conversion toward zero gives.
            y = 0 < size - 2 ? table[0] + (table[1] - table[0]) * (u - 0.0f) : last + lastStep * (u - lastEntry);
        }
        buffer[n] = x >= 0.0f ? y : -y;
    }
}

}  // namespace fennomar
