// The lane form of the sweep's weights, for dsp/scanner.cpp (baseline), dsp/scanner_avx2.cpp
// (AVX2) and dsp/scanner_avx512.cpp (AVX-512), each instantiating it with a tag of its own
// unnamed namespace. Not for other units.
#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/math.h"
#include "dsp/math_lanes.h"
#include "dsp/numeric.h"
#include "dsp/scanner.h"

namespace fennomar {

// The tap numbers of the frames whose b = phase x 15 lies outside 0 .. 16, converted one by
// one (baseline code, rarely called).
void retapOutside(const float* phases, int32_t count, int32_t* tap);

// The weights of frames whose tap numbers (given) are not all in 0 .. 14, or whose b is not all
// in 0 .. 16: the cosines' arguments may then lie outside 0 .. pi, so they take the full lanes
// (baseline code, rarely called). Returns whether every tap number lies in 0 .. 14.
bool sweepWeightsAnyTap(const float* phases, int32_t count, const int32_t* tap, float* weight, float* next);

// The both-taps reads of frames from .. count - 1 of a run from its linear copy (scannerHistory),
// frame by frame: the scalar order every form keeps, for the frames after its last whole group.
template <class Tag>
inline void scanFramesFromCopy(const ScannerRun& r, const float* history, float* buffer, int32_t from, int32_t count,
                               const int32_t* tap, const float* weight, const float* next) {
    for (int32_t n = from; n < count; ++n) {
        const float s = weight[n] * history[count - 1 - n + r.taps[tap[n]]];
        const float added = s + next[n] * history[count - 1 - n + r.taps[tap[n] + 1]];
        buffer[n] = r.dry * buffer[n] + added * r.wet;
    }
}

// The weights of count frames from their tap numbers: the cosines' arguments, those of weight
// then those of next, their cosines in place by cosines(x, out, count), then the weights.
template <class Tag, class Cosines>
inline void weightsFromTaps(const float* phases, int32_t count, const int32_t* tap, float* weight, float* next,
                            Cosines cosines) {
    float arguments[2 * kScannerRun];
    for (int32_t n = 0; n < count; ++n) {
        const float b = phases[n] * 15.0f;
        const int32_t m = tap[n];
        arguments[n] = kPiFloat * (b - static_cast<float>(m));
        arguments[count + n] = kPiFloat * (static_cast<float>(m + 1) - b);
    }
    // Every entry that the lanes read was written above (GCC cannot see that through the
    // count).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    cosines(arguments, arguments, 2 * count);
#pragma GCC diagnostic pop
    for (int32_t n = 0; n < count; ++n) {
        weight[n] = (1.0f + arguments[n]) * 0.5f;
        next[n] = (1.0f + arguments[count + n]) * 0.5f;
    }
}

// sweepWeights() with every frame's operations in the scalar order; only the width of the
// registers differs between the units (N frames at a time: 4, or 8 in the AVX-512 unit).
template <class Tag, int N = 4>
bool sweepWeightsIn(const float* phases, int32_t count, int32_t* tap, float* weight, float* next) {
    if (count <= 0) return true;
    // b lies in 0..15 while the sweep stays in its period: a plain conversion there, for all
    // frames in vector registers; the few outside are converted again one by one.
    int32_t outside = 0, beyond = 0;
    for (int32_t n = 0; n < count; ++n) {
        const float b = phases[n] * 15.0f;
        const int32_t inside = (b >= 0.0f) & (b < 16.0f);
        tap[n] = static_cast<int32_t>(inside ? b : 0.0f);
        outside |= inside ^ 1;
        beyond |= static_cast<int32_t>(b >= 15.0f);  // tap number 15 (inside) or more
    }
    if (outside != 0 || beyond != 0) {
        if (outside != 0) retapOutside(phases, count, tap);
        return sweepWeightsAnyTap(phases, count, tap, weight, next);
    }
    // Every b in 0..15 and every tap number in 0..14: f = b - m and m + 1 - b lie in 0 .. 1,
    // the cosines' arguments in 0 .. pi, N lanes at a time in this unit's registers.
    weightsFromTaps<Tag>(phases, count, tap, weight, next,
                         [](const float* x, float* out, int32_t n) { boundedCosineLanes<Tag, N>(x, out, n); });
    return true;
}

}  // namespace fennomar
