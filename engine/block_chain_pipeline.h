// The block chain as a pipeline over runs of frames, for engine/block_chain.cpp (baseline),
// engine/block_chain_avx2.cpp (AVX2) and engine/block_chain_avx512.cpp (AVX-512), each
// instantiating it with a passes record P of its own (chainlanes::LanePasses with the tag of the
// unit's unnamed namespace, P::Tag), so that no code built for one processor is shared with
// another and each unit's filter loop takes the registers of its own processor. Not for other
// units.
//
// The stages are whole-buffer passes one after another (each stage's process()); here they run
// as a pipeline over short runs: the band-pass of run j, the high-pass of run j - 1 and the
// low-pass two frames behind the high-pass side by side in the lanes of one register, frame by
// frame, so that the three recurrences overlap, with the level delay and the sweep's positions
// of run j alongside; what has no recurrence (the split, the sweep's weights, the scanner, the
// band mix, the flushes of the filters' inputs, the checks of their sums, the clipper, the pan
// and the final guard) in lane passes between them. Every stage does the operations of its own
// process() in the same order, so the bits are those of the passes one after another.
#pragma once

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/level_delay.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"
#include "engine/block_chain_lanes.h"

namespace fennomar {

constexpr int32_t kRun = 128;  // frames per run: its arrays stay small in the first-level cache
static_assert(kRun <= kScannerRun);

// The run length for a sub-block of frames: as few runs as kRun allows, evened out and rounded
// up to whole steps of kRunStep frames (the lane passes' widest vectors, so that a run costs
// them no ragged tail), the last run taking the rest. The pipeline's fill and drain take one
// run each: 129 frames in runs of 128 and 1 would cost a whole idle run of 128 frames, in runs
// of 80 and 49 they cost 80. Shorter runs than that cost more in each run's passes than they
// save in the fill and drain.
// (A template, so that each unit that runs it has a copy of its own.)
constexpr int32_t kRunStep = 16;
template <class Tag = BaselineTag>
constexpr int32_t runFrames(int32_t frames) {
    const int32_t runs = (frames + kRun - 1) / kRun, even = (frames + runs - 1) / runs;
    return runs <= 1 ? frames : (even + kRunStep - 1) / kRunStep * kRunStep;
}
static_assert(kRun % kRunStep == 0);
static_assert(runFrames(100) == 100 && runFrames(129) == 80 && runFrames(300) == 112 && runFrames(512) == 128 &&
              runFrames(700) == 128);

// Where a delay stage works: switched off, on the band path (right) or on the main path (left);
// for the level delay also whether it holds a single entry (with a mix of 1).
enum Route { Off, Band, Main, BandOneEntry, MainOneEntry };

// (Units built for another processor use these only in constant expressions.)
constexpr bool onBand(Route r) { return r == Band || r == BandOneEntry; }
constexpr bool oneEntry(Route r) { return r == BandOneEntry || r == MainOneEntry; }

// The chain's stages as a sub-block runs them, started by renderChain and finished after it.
struct ChainRuns {
    BiquadRun bandPass, highPass, lowPass;
    LevelDelayRun delay;
    ScannerRun scanner;
    SaturationRun shaper;
    float bandMix, panLeft, panRight;
    float increment, period, phase;  // the sweep
};

// The rare and frame-by-frame parts, out of line in baseline code (engine/block_chain.cpp).
namespace chainpipeline {

// The front's run again from its saved state, the band-pass with its flush, as step() does:
// main and band from input.
void frontExact(Route delayRoute, BiquadRun& bandPass, LevelDelayRun& delay, const float* input, float* band,
                float* main, int32_t count);

// The high-pass over the flushed inputs in and the low-pass two frames behind it (from frame
// lowFrom on) again, with their flushes: the low-pass's outputs into low.
void backExact(BiquadRun& highPass, BiquadRun& lowPass, const float* in, int32_t count, int32_t lowFrom, float* low);

// The low-pass's last tail (1 or 2) frames after the sub-block's last pass: the high-pass's last
// two outputs, as its histories hold them flushed, into last.
void lowTail(BiquadRun& lowPass, const BiquadRun& highPass, float* last, int32_t tail);

// The scanner frame by frame over count frames of buffer in place.
void scanFrames(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight, const float* next,
                bool both);

}  // namespace chainpipeline

template <class P>
struct ChainPipeline {
    using Tag = typename P::Tag;

    // The slots of the level delay's buffer of length entries that a run of count frames
    // writes, from start on upwards: the whole buffer when it is that short.
    struct SavedSlots {
        float values[kRun];
        int32_t first, count;
    };

    static void saveSlots(SavedSlots& saved, const float* buffer, int32_t length, int32_t start, int32_t count) {
        saved.first = length <= count ? 0 : start;
        saved.count = length <= count ? length : count;
        const int32_t tail = length - saved.first < saved.count ? length - saved.first : saved.count;
        for (int32_t n = 0; n < tail; ++n) saved.values[n] = buffer[saved.first + n];
        for (int32_t n = tail; n < saved.count; ++n) saved.values[n] = buffer[n - tail];
    }

    static void restoreSlots(const SavedSlots& saved, float* buffer, int32_t length) {
        const int32_t tail = length - saved.first < saved.count ? length - saved.first : saved.count;
        for (int32_t n = 0; n < tail; ++n) buffer[saved.first + n] = saved.values[n];
        for (int32_t n = tail; n < saved.count; ++n) buffer[n - tail] = saved.values[n];
    }

    // The three filters' coefficients and histories, one filter a lane: the band-pass, the
    // high-pass and the low-pass (the fourth lane unused). A lane whose filter has no frames in
    // a pass holds zeros.
    typedef float Quad __attribute__((vector_size(16)));

    struct FilterLanes {
        Quad b0, b1, b2, a1, a2;
        Quad x1, x2, y1, y2;
    };

    static constexpr int32_t kBandLane = 0, kHighLane = 1, kLowLane = 2;

    static void putLane(FilterLanes& l, int32_t k, const BiquadRun& r) {
        l.b0[k] = r.b0;
        l.b1[k] = r.b1;
        l.b2[k] = r.b2;
        l.a1[k] = r.a1;
        l.a2[k] = r.a2;
        l.x1[k] = r.x1;
        l.x2[k] = r.x2;
        l.y1[k] = r.y1;
        l.y2[k] = r.y2;
    }

    // The filter in lane k, when no flush would have changed a value: its previous output as
    // written is its last sum.
    static BiquadRun laneRun(const FilterLanes& l, int32_t k) {
        return {l.b0[k], l.b1[k], l.b2[k], l.a1[k], l.a2[k], l.x1[k], l.x2[k], l.y1[k], l.y2[k], l.y1[k]};
    }

    // A filter's state after its last frames in lane k, which then holds zeros.
    static void takeLane(FilterLanes& l, int32_t k, BiquadRun& r) {
        r = laneRun(l, k);
        putLane(l, k, BiquadRun{});
    }

    // The three filters' sums of a pass.
    struct LaneSums {
        float band[kRun], high[kRun], low[kRun];
    };

    // The front's run: the split voice sum, the main and band paths after the band-pass and the
    // level delay, and the sweep's positions.
    struct FrontRun {
        float input[kRun];
        float band[kRun], main[kRun];
        float phases[kRun];
    };

    // Frames from .. to - 1 of the three filters in their lanes, each without the flush of its
    // previous outputs; every lane does step()'s operations in its order, its sum kept as its
    // previous output. The band-pass and high-pass inputs come flushed from bandIn and highIn;
    // the low-pass input is the high-pass sum of two frames before, so that neither recurrence
    // waits for the other. The sums go to sums, one array a lane, for the check; while no flush
    // would change one, they are the outputs. When front, the level delay and the sweep
    // positions of the front's run alongside.
    template <Route delayRoute, bool sweeping, bool front>
    static void filterFrames(FilterLanes& lanes, const float* bandIn, const float* highIn, LaneSums& sums, FrontRun& fr,
                             LevelDelayRun& delay, int32_t from, int32_t to, float& phase, float increment,
                             float period) {
        FilterLanes l = lanes;
        LevelDelayRun d = delay;
        float p = phase;
        // A delay of one entry: its slot in a register through the loop.
        constexpr bool slotHeld = front && oneEntry(delayRoute), bandPath = onBand(delayRoute);
        float slot = slotHeld ? d.held[0] : 0.0f;
        for (int32_t n = from; n < to; ++n) {
            const Quad inputs = {bandIn[n], highIn[n], 0.0f, 0.0f};
            const Quad x = __builtin_shufflevector(inputs, l.y2, 0, 1, 5, 7);
            const Quad sum = l.b1 * l.x1 + l.b0 * x + l.b2 * l.x2 - l.a1 * l.y1 - l.a2 * l.y2;
            l.x2 = l.x1;
            l.x1 = x;
            l.y2 = l.y1;
            l.y1 = sum;
            sums.band[n] = sum[kBandLane];
            sums.high[n] = sum[kHighLane];
            sums.low[n] = sum[kLowLane];
            if (front) {
                float band = sum[kBandLane], main = fr.input[n];
                if (delayRoute != Off) {
                    float& path = bandPath ? band : main;
                    path = slotHeld ? stepOneEntryUnitMix<Tag>(slot, d.levelSum, path) : step<Tag>(d, path);
                }
                fr.band[n] = band;
                fr.main[n] = main;
                if (sweeping) {
                    fr.phases[n] = p;
                    p = sweepPhase<Tag>(p, increment, period);
                }
            }
        }
        lanes = l;
        if (slotHeld) d.held[0] = slot;
        if (front) {
            delay = d;
            phase = p;
        }
    }

    // Pass j: the filters' loop over the band-pass of run j and the high-pass of run j - 1 (the
    // low-pass two frames behind it); the checks of its sums, each filter's run redone exactly
    // when a flush would have changed a value; the clipper and the pan of what the low-pass
    // gave; then the sweep's weights, the scanner and the band mix of run j, the high-pass
    // inputs of the next pass. The low-pass's last two frames follow the last pass one by one.
    template <Route delayRoute, Route scanRoute>
    static void run(ChainRuns& c, float* left, float* right, int32_t frames) {
        constexpr bool sweeping = scanRoute != Off;
        BiquadRun &bandPass = c.bandPass, &highPass = c.highPass, &lowPass = c.lowPass;
        LevelDelayRun& delay = c.delay;
        const SaturationRun& shaper = c.shaper;
        const float bandMix = c.bandMix, panLeft = c.panLeft, panRight = c.panRight;
        const float increment = c.increment, period = c.period;
        float phase = c.phase;
        // The band-pass inputs of the pass, flushed, and the high-pass inputs of the run before.
        // (The first pass's high-pass lane, still idle, reads highIn: zeros.)
        alignas(64) float bandIn[kRun], highIn[kRun] = {};
        FrontRun fr;
        SavedSlots delaySlots;
        delaySlots.first = delaySlots.count = 0;
        LaneSums sums;
        alignas(64) float weight[kRun], next[kRun];
        alignas(64) int32_t tap[kRun];
        float* values = sums.low;
        const int32_t length = runFrames<Tag>(frames), runs = (frames + length - 1) / length;
        auto runLength = [frames, runs, length](int32_t k) {
            return k < 0 || k >= runs ? 0 : frames - k * length < length ? frames - k * length : length;
        };
        FilterLanes l{};
        putLane(l, kBandLane, bandPass);
        const BiquadRun lowStart = lowPass;  // the low-pass as it starts, in the first pass of the back
        for (int32_t j = 0; j <= runs; ++j) {
            const int32_t frontCount = runLength(j), backCount = runLength(j - 1);
            // In the first pass of the back, the low-pass starts at the sub-block's first frame,
            // two frames into the high-pass's run.
            const int32_t lowFrom = j == 1 ? 2 : 0;
            const bool low = backCount > lowFrom;
            const bool lastFront = j == runs - 1, lastBack = j == runs;
            if (j == 1) putLane(l, kHighLane, highPass);
            // The state at the pass's start, for a run that is redone.
            const FilterLanes saved = l;
            const float savedSum = delay.levelSum;
            const int32_t savedPosition = delay.position;
            if (frontCount > 0) {
                if (delayRoute != Off) saveSlots(delaySlots, delay.held, delay.length, delay.position, frontCount);
                P::prepareFront(left + j * length, frontCount, fr.input, bandIn);
            }
            // The loop in pieces between the frames where a lane starts or ends: the last run may
            // be short, and the low-pass may start late. A lane whose filter ends gives its state
            // back and holds zeros from then on.
            const int32_t longest = frontCount > backCount ? frontCount : backCount;
            const int32_t edges[3] = {frontCount, backCount, low ? lowFrom : 0};
            for (int32_t at = 0; at < longest;) {
                int32_t to = longest;
                for (int32_t edge : edges)
                    if (edge > at && edge < to) to = edge;
                if (at < frontCount)
                    filterFrames<delayRoute, sweeping, true>(l, bandIn, highIn, sums, fr, delay, at, to, phase,
                                                             increment, period);
                else
                    filterFrames<delayRoute, sweeping, false>(l, bandIn, highIn, sums, fr, delay, at, to, phase,
                                                              increment, period);
                at = to;
                if (lastFront && at == frontCount) takeLane(l, kBandLane, bandPass);
                if (lastBack && at == backCount) {
                    takeLane(l, kHighLane, highPass);
                    if (low) takeLane(l, kLowLane, lowPass);
                }
                if (low && lowFrom > 0 && at == lowFrom) putLane(l, kLowLane, lowPass);
            }
            if (backCount > 0) {
                if ((P::flushChanges(sums.high, backCount) |
                     (low ? P::flushChanges(sums.low + lowFrom, backCount - lowFrom) : 0)) != 0) [[unlikely]] {
                    // A flush would have changed a history: both runs again from the same state,
                    // with their flushes (the low-pass's from its start in the first pass).
                    BiquadRun high = laneRun(saved, kHighLane),
                              lowRun = lowFrom > 0 ? lowStart : laneRun(saved, kLowLane);
                    chainpipeline::backExact(high, lowRun, highIn, backCount, low ? lowFrom : backCount, values);
                    if (lastBack) {
                        highPass = high;
                        lowPass = lowRun;
                    } else {
                        putLane(l, kHighLane, high);
                        putLane(l, kLowLane, lowRun);
                    }
                }
                if (low) {
                    const int32_t count = backCount - lowFrom, start = (j - 1) * length + lowFrom - 2;
                    if (shaper.on) P::saturate(shaper, values + lowFrom, values + lowFrom, count);
                    P::pan(values + lowFrom, panLeft, panRight, left + start, right + start, count);
                }
            }
            if (frontCount > 0) {
                if (P::flushChanges(sums.band, frontCount) != 0) [[unlikely]] {
                    // A flush would have changed the band-pass's history: the run again from the
                    // same state, with its flush.
                    BiquadRun band = laneRun(saved, kBandLane);
                    delay.levelSum = savedSum;
                    delay.position = savedPosition;
                    if (delayRoute != Off) restoreSlots(delaySlots, delay.held, delay.length);
                    chainpipeline::frontExact(delayRoute, band, delay, fr.input, fr.band, fr.main, frontCount);
                    if (lastFront)
                        bandPass = band;
                    else
                        putLane(l, kBandLane, band);
                }
                if (sweeping) {
                    float* path = scanRoute == Band ? fr.band : fr.main;
                    const bool both = P::sweepWeights(fr.phases, frontCount, tap, weight, next);
                    if (both && c.scanner.length <= kScannerLinearLine)
                        P::scanBothTaps(c.scanner, path, frontCount, tap, weight, next);
                    else
                        chainpipeline::scanFrames(c.scanner, path, frontCount, tap, weight, next, both);
                }
                P::bandMix(fr.main, fr.band, bandMix, highIn, frontCount);
            }
        }
        // The low-pass's last frames: the high-pass's last two outputs, as its histories hold
        // them flushed.
        const int32_t tail = frames < 2 ? frames : 2;
        float last[2];
        chainpipeline::lowTail(lowPass, highPass, last, tail);
        if (shaper.on) P::saturate(shaper, last, last, tail);
        P::pan(last, panLeft, panRight, left + frames - tail, right + frames - tail, tail);
        c.phase = phase;
    }

    // The chain over frames >= 1 of left for the stages' routes.
    template <Route delayRoute>
    static void forDelay(ChainRuns& c, float* left, float* right, int32_t frames, Route scanRoute) {
        switch (scanRoute) {
        case Band: run<delayRoute, Band>(c, left, right, frames); break;
        case Main: run<delayRoute, Main>(c, left, right, frames); break;
        default: run<delayRoute, Off>(c, left, right, frames); break;
        }
    }

    static void render(ChainRuns& c, float* left, float* right, int32_t frames, Route delayRoute, Route scanRoute) {
        switch (delayRoute) {
        case Band: forDelay<Band>(c, left, right, frames, scanRoute); break;
        case Main: forDelay<Main>(c, left, right, frames, scanRoute); break;
        case BandOneEntry: forDelay<BandOneEntry>(c, left, right, frames, scanRoute); break;
        case MainOneEntry: forDelay<MainOneEntry>(c, left, right, frames, scanRoute); break;
        default: forDelay<Off>(c, left, right, frames, scanRoute); break;
        }
    }
};

// Each unit's chain: ChainPipeline<P>::render with its passes; the forms by path (Scalar: the
// baseline form).
void renderChainBaseline(ChainRuns& c, float* left, float* right, int32_t frames, Route delayRoute, Route scanRoute);
void renderChainAvx2(ChainRuns& c, float* left, float* right, int32_t frames, Route delayRoute, Route scanRoute);
void renderChainAvx512(ChainRuns& c, float* left, float* right, int32_t frames, Route delayRoute, Route scanRoute);
using ChainForm = void (*)(ChainRuns& c, float* left, float* right, int32_t frames, Route delayRoute, Route scanRoute);
extern const PathForms<ChainForm> kChainForms;

}  // namespace fennomar
