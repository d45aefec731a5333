// The last guard before the host: NaN, infinities and denormal numbers become 0.
#pragma once

#include <cfloat>
#include <cstdint>

namespace fennomar {

// x itself when it is a normal number or zero, otherwise 0: what the host receives is always
// one of those. Written as float comparisons (false for NaN), so that it stays in the vector
// registers of the lane passes.
inline float keepFinite(float x) {
    const float magnitude = __builtin_fabsf(x);
    return magnitude >= FLT_MIN && magnitude <= FLT_MAX ? x : 0.0f;
}

// keepFinite over count samples of buffer in place.
inline void keepFinite(float* buffer, int32_t count) {
    for (int32_t n = 0; n < count; ++n) buffer[n] = keepFinite(buffer[n]);
}

}  // namespace fennomar
