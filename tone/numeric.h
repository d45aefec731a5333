// The one conversion toward zero that every engine step uses, and the byte store rule.
#pragma once

#include <cmath>
#include <cstdint>

namespace fennomar {

// Converts toward zero to a 32-bit integer. Defined for every input: NaN gives 0, values
// beyond the int32 range saturate at its ends. In-range values give exactly what a plain
// cast gives.
inline int32_t truncToInt(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

inline int32_t truncToInt(float x) { return truncToInt(static_cast<double>(x)); }

// A value stored into a signed byte field keeps its low 8 bits (two's complement).
inline int8_t lowByte(int32_t x) { return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(x) & 0xFFu)); }

// Replaces values whose magnitude is not at least 1e-25 (NaN included) by 0.
inline float flushTiny(float x) { return std::fabs(x) >= 1e-25f ? x : 0.0f; }

}  // namespace fennomar
