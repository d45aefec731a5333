// The block chain's lane passes over the frames of a run (no recurrence), for
// engine/block_chain.cpp (baseline), engine/block_chain_avx2.cpp (AVX2) and
// engine/block_chain_avx512.cpp (AVX-512), each instantiating them with a tag of its own
// unnamed namespace, so that no code built for one processor is shared with another. Every
// frame does the scalar operations in the scalar order; only the width of the registers the
// compiler takes them into differs. Not for other units.
#pragma once

#include <bit>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/guards.h"
#include "dsp/processor_path.h"

namespace fennomar {

// The passes of one form, chosen once per sub-block.
struct ChainLanes {
    // input = left x 0.5, flushed = x2 and x1 of the band-pass run then the flushed inputs,
    // feedForward = b1 x1 + b0 x + b2 x2 of each frame.
    void (*prepareFront)(const BiquadRun& bp, const float* left, int32_t count, float* input, float* flushed,
                         float* feedForward);
    // Whether a filter's flush would change any of count values (non-zero: it would).
    uint32_t (*flushChanges)(const float* values, int32_t count);
    // The same for three arrays of count values.
    uint32_t (*flushChanges3)(const float* a, const float* b, const float* c, int32_t count);
    // mixed = main + band x bandMix x 0.01.
    void (*bandMix)(const float* main, const float* band, float bandMix, float* mixed, int32_t count);
    // right = keepFinite(out x panRight), left = keepFinite(out x panLeft).
    void (*pan)(const float* out, float panLeft, float panRight, float* left, float* right, int32_t count);
    // The sweep's tap numbers and weights (sweepWeights in the same form).
    bool (*sweepWeights)(const float* phases, int32_t count, int32_t* tap, float* weight, float* next);
};

extern const ChainLanes kChainLanesBaseline, kChainLanesAvx2, kChainLanesAvx512;
// The forms by path (Scalar: the baseline form).
extern const PathForms<const ChainLanes*> kChainLaneForms;

namespace chainlanes {

// The builtin rather than std::bit_cast: a std function would be one copy shared with the
// baseline units.
template <class Tag>
inline uint32_t changedBits(float x) {
    return __builtin_bit_cast(uint32_t, flushTiny<Tag>(x)) ^ __builtin_bit_cast(uint32_t, x);
}

template <class Tag>
void prepareFront(const BiquadRun& bp, const float* left, int32_t count, float* input, float* flushed,
                  float* feedForward) {
    for (int32_t n = 0; n < count; ++n) input[n] = left[n] * 0.5f;
    flushed[0] = bp.x2;
    flushed[1] = bp.x1;
    for (int32_t n = 0; n < count; ++n) flushed[n + 2] = flushTiny<Tag>(input[n]);
    const float b0 = bp.b0, b1 = bp.b1, b2 = bp.b2;
    for (int32_t n = 0; n < count; ++n) feedForward[n] = b1 * flushed[n + 1] + b0 * flushed[n + 2] + b2 * flushed[n];
}

template <class Tag>
uint32_t flushChanges(const float* values, int32_t count) {
    uint32_t changed = 0;
    for (int32_t n = 0; n < count; ++n) changed |= changedBits<Tag>(values[n]);
    return changed;
}

template <class Tag>
uint32_t flushChanges3(const float* a, const float* b, const float* c, int32_t count) {
    uint32_t changed = 0;
    for (int32_t n = 0; n < count; ++n)
        changed |= changedBits<Tag>(a[n]) | changedBits<Tag>(b[n]) | changedBits<Tag>(c[n]);
    return changed;
}

template <class Tag>
void bandMix(const float* main, const float* band, float bandMix, float* mixed, int32_t count) {
    for (int32_t n = 0; n < count; ++n) mixed[n] = main[n] + band[n] * bandMix * 0.01f;
}

template <class Tag>
void pan(const float* out, float panLeft, float panRight, float* left, float* right, int32_t count) {
    for (int32_t n = 0; n < count; ++n) {
        right[n] = keepFinite<Tag>(out[n] * panRight);
        left[n] = keepFinite<Tag>(out[n] * panLeft);
    }
}

template <class Tag>
constexpr ChainLanes lanesOf(bool (*sweepWeights)(const float*, int32_t, int32_t*, float*, float*)) {
    return {prepareFront<Tag>, flushChanges<Tag>, flushChanges3<Tag>, bandMix<Tag>, pan<Tag>, sweepWeights};
}

}  // namespace chainlanes

}  // namespace fennomar
