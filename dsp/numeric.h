// The one conversion toward zero that every engine step uses, the byte store rule, the
// wrap-around integer arithmetic of the microsecond and byte sums, and pi.
#pragma once

#include <cmath>
#include <cstdint>

namespace fennomar {

// pi in the two precisions the engine computes in.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr float kPiFloat = 3.14159265358979f;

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

// 32-bit integer arithmetic that wraps like the machine's, without signed overflow.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace fennomar
