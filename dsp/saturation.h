// The arctangent soft clipper: a table of the curve, built once at construction, read with
// linear interpolation and extended beyond its end along its last step.
#pragma once

#include <cstdint>

namespace fennomar {

// Entry i of the curve: atan(i / 204.8) x 0.8401314 (size entries).
void buildShaperTable(float* table, int32_t size);

// Clips count samples of buffer in place through table (size entries) at input gain drive;
// does nothing without a table of at least two entries. Audio thread.
void saturate(const float* table, int32_t size, float drive, float* buffer, int32_t count);

}  // namespace fennomar
