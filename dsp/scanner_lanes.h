// The lane form of the sweep's weights, for dsp/scanner.cpp (baseline), dsp/scanner_avx2.cpp
// (AVX2) and dsp/scanner_avx512.cpp (AVX-512), each instantiating it with a tag of its own
// unnamed namespace. Not for other units.
#pragma once

#include <cstdint>

#include "dsp/math.h"
#include "dsp/numeric.h"
#include "dsp/scanner.h"

namespace fennomar {

// The tap numbers of the frames whose b = phase x 15 lies outside 0 .. 16, converted one by
// one (baseline code, rarely called).
void retapOutside(const float* phases, int32_t count, int32_t* tap);

// sweepWeights() with every frame's operations in the scalar order; only the width of the
// registers differs between the units.
template <class Tag>
bool sweepWeightsIn(const float* phases, int32_t count, int32_t* tap, float* weight, float* next) {
    if (count <= 0) return true;
    // b lies in 0..15 while the sweep stays in its period: a plain conversion there, for all
    // frames in vector registers; the few outside are converted again one by one.
    int32_t outside = 0;
    for (int32_t n = 0; n < count; ++n) {
        const float b = phases[n] * 15.0f;
        const int32_t inside = (b >= 0.0f) & (b < 16.0f);
        tap[n] = static_cast<int32_t>(inside ? b : 0.0f);
        outside |= inside ^ 1;
    }
    if (outside != 0) retapOutside(phases, count, tap);
    // The cosines' arguments, those of weight then those of next, and their cosines in lanes
    // in one pass, in place.
    float arguments[2 * kScannerRun];
    int32_t beyond = 0;
    for (int32_t n = 0; n < count; ++n) {
        const float b = phases[n] * 15.0f;
        const int32_t m = tap[n];
        arguments[n] = kPiFloat * (b - static_cast<float>(m));
        arguments[count + n] = kPiFloat * (static_cast<float>(m + 1) - b);
        beyond |= static_cast<int32_t>(static_cast<uint32_t>(m) > 14u);
    }
    // With every b in 0..16 and every tap number in 0..14, f lies in 0 .. 1 and m + 1 - b in
    // 0 .. 1: the arguments lie in 0 .. pi.
    const auto lanes = outside == 0 && beyond == 0 ? cosineLanesBounded : cosineLanes;
    // Every entry that the lanes read was written above (GCC cannot see that through the
    // count).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    lanes(arguments, arguments, 2 * count);
#pragma GCC diagnostic pop
    for (int32_t n = 0; n < count; ++n) {
        weight[n] = (1.0f + arguments[n]) * 0.5f;
        next[n] = (1.0f + arguments[count + n]) * 0.5f;
    }
    return beyond == 0;
}

}  // namespace fennomar
