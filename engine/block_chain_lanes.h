// The block chain's lane passes over the frames of a run (no recurrence), for
// engine/block_chain.cpp (baseline), engine/block_chain_avx2.cpp (AVX2) and
// engine/block_chain_avx512.cpp (AVX-512), each instantiating them with a tag of its own
// unnamed namespace, so that no code built for one processor is shared with another. Every
// frame does the scalar operations in the scalar order; only the width of the registers the
// compiler takes them into differs. Not for other units.
//
// The three filters run side by side in the lanes of one register, frame by frame: the
// band-pass and high-pass inputs come flushed from the arrays that these passes fill.
#pragma once

#include <cstdint>

#include "dsp/guards.h"
#include "dsp/processor_path.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"

namespace fennomar {

// The passes of one form as a table (the pipeline calls its unit's passes directly; the path
// test walks these tables, which hold the same functions).
struct ChainLanes {
    // input = left x 0.5, and its flush into flushed.
    void (*prepareFront)(const float* left, int32_t count, float* input, float* flushed);
    // Whether a filter's flush would change any of count values (non-zero: it would).
    uint32_t (*flushChanges)(const float* values, int32_t count);
    // out = the flush of main + band x bandMix x 0.01.
    void (*bandMix)(const float* main, const float* band, float bandMix, float* out, int32_t count);
    // right = keepFinite(out x panRight), left = keepFinite(out x panLeft).
    void (*pan)(const float* out, float panLeft, float panRight, float* left, float* right, int32_t count);
    // The sweep's tap numbers and weights (sweepWeights in the same form).
    bool (*sweepWeights)(const float* phases, int32_t count, int32_t* tap, float* weight, float* next);
    // The clipper over count samples of in into out (saturateLanes in the same form).
    void (*saturate)(const SaturationRun& r, const float* in, float* out, int32_t count);
    // The scanner over a run in which both taps sound on every frame (the path's form of
    // kScanBothTapsForms).
    void (*scanBothTaps)(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                         const float* next);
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
uint32_t flushChanges(const float* values, int32_t count) {
    uint32_t changed = 0;
    for (int32_t n = 0; n < count; ++n) changed |= changedBits<Tag>(values[n]);
    return changed;
}

template <class Tag>
void prepareFront(const float* left, int32_t count, float* input, float* flushed) {
    for (int32_t n = 0; n < count; ++n) input[n] = left[n] * 0.5f;
    for (int32_t n = 0; n < count; ++n) flushed[n] = flushTiny<Tag>(input[n]);
}

template <class Tag>
void bandMix(const float* main, const float* band, float bandMix, float* out, int32_t count) {
    for (int32_t n = 0; n < count; ++n) out[n] = flushTiny<Tag>(main[n] + band[n] * bandMix * 0.01f);
}

template <class Tag>
void pan(const float* out, float panLeft, float panRight, float* left, float* right, int32_t count) {
    for (int32_t n = 0; n < count; ++n) {
        right[n] = keepFinite<Tag>(out[n] * panRight);
        left[n] = keepFinite<Tag>(out[n] * panLeft);
    }
}

// The passes of a unit: the lane passes above in its registers, with the unit's forms of the
// sweep's weights, the clipper and the scanner (function constants, so that the pipeline calls
// them directly). The pipeline (engine/block_chain_pipeline.h) runs them, and the table of forms
// (lanesOf) holds the same functions.
template <class UnitTag, auto sweepForm, auto saturateForm, auto scanForm>
struct LanePasses {
    using Tag = UnitTag;
    static constexpr auto sweepWeights = sweepForm;
    static constexpr auto saturate = saturateForm;
    static constexpr auto scanBothTaps = scanForm;
    static void prepareFront(const float* left, int32_t count, float* input, float* flushed) {
        chainlanes::prepareFront<Tag>(left, count, input, flushed);
    }
    static uint32_t flushChanges(const float* values, int32_t count) {
        return chainlanes::flushChanges<Tag>(values, count);
    }
    static void bandMix(const float* main, const float* band, float mix, float* out, int32_t count) {
        chainlanes::bandMix<Tag>(main, band, mix, out, count);
    }
    static void pan(const float* out, float panLeft, float panRight, float* left, float* right, int32_t count) {
        chainlanes::pan<Tag>(out, panLeft, panRight, left, right, count);
    }
};

template <class P>
constexpr ChainLanes lanesOf() {
    return {P::prepareFront, P::flushChanges, P::bandMix, P::pan, P::sweepWeights, P::saturate, P::scanBothTaps};
}

}  // namespace chainlanes

}  // namespace fennomar
