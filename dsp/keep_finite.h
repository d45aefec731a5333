// The last guard before the host: NaN, infinities and denormal numbers become 0.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

namespace fennomar {

// Replaces NaN, infinities and denormal numbers by 0 in count samples of buffer; what the
// host receives is always a normal number or zero.
// Normal numbers have magnitude bits from FLT_MIN's to FLT_MAX's: one unsigned range test.
inline float keepFinite(float x) {
    const float magnitude = __builtin_fabsf(x);
    return magnitude >= FLT_MIN && magnitude <= FLT_MAX ? x : 0.0f;
}

inline void keepFinite(float* buffer, int32_t count) {
    constexpr uint32_t kSmallest = std::bit_cast<uint32_t>(FLT_MIN);
    constexpr uint32_t kLargest = std::bit_cast<uint32_t>(FLT_MAX);
    for (int32_t n = 0; n < count; ++n) {
        const float x = buffer[n];
        const uint32_t magnitude = std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu;
        buffer[n] = magnitude - kSmallest <= kLargest - kSmallest ? x : 0.0f;
    }
}

}  // namespace fennomar
