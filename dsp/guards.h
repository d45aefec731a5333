// The one guard of the signal path: a value whose magnitude is below a floor, or that is not
// finite, becomes 0. Two floors: the filters' flush, which keeps tiny values, NaN and
// infinities out of their histories, and the final guard before the host, which lets through
// only normal numbers and zero.
//
// Written as float comparisons combined without a branch (both false for NaN), so that the
// test stays in the vector registers, in the lane passes and on the filters' recurrence alike:
// no trip through the integer registers. Units built for another processor instantiate the
// guards with a tag of their own (dsp/avx2_unit.h), so that no code built for one processor
// reaches another through a shared inline function.
#pragma once

#include <cfloat>
#include <cstdint>

#include "dsp/processor_path.h"  // BaselineTag

namespace fennomar {

// Below this magnitude a filter's input, history or coefficient is flushed to 0.
constexpr float kFilterFloor = 1e-25f;

// x when floor <= |x| <= FLT_MAX, otherwise 0.
template <class Tag = BaselineTag>
inline float keepAbove(float x, float floor) {
    const float magnitude = __builtin_fabsf(x);
    return (magnitude >= floor) & (magnitude <= FLT_MAX) ? x : 0.0f;
}

// The filters' flush: magnitudes below 1e-25, NaN and infinities become 0, so that an
// overflowing input never sticks in a filter's histories.
template <class Tag = BaselineTag>
inline float flushTiny(float x) {
    return keepAbove<Tag>(x, kFilterFloor);
}

// The last guard before the host: NaN, infinities and denormal numbers become 0, so that what
// the host receives is always a normal number or zero.
template <class Tag = BaselineTag>
inline float keepFinite(float x) {
    return keepAbove<Tag>(x, FLT_MIN);
}

// keepFinite over count samples of buffer in place.
template <class Tag = BaselineTag>
inline void keepFinite(float* buffer, int32_t count) {
    for (int32_t n = 0; n < count; ++n) buffer[n] = keepFinite<Tag>(buffer[n]);
}

}  // namespace fennomar
