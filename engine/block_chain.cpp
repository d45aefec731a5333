// The block phase of a sub-block. The stages are whole-buffer passes one after another (each
// stage's process()); here they run as a pipeline over short runs of frames: the front
// (band-pass and level delay, with the sweep's positions) of one run in one loop with the back
// (high-pass and low-pass) of the run before, so that the recurrences of both overlap, and
// what has no recurrence (the split, the band-pass's feed-forward part, the sweep's weights,
// the scanner, the band mix, the clipper, the pan and the final guard) in vector lanes between
// them. Every stage does the operations of its own process() in the same order, so the bits
// are those of the passes one after another.
#include "engine/block_chain.h"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "dsp/biquad.h"
#include "dsp/guards.h"
#include "dsp/level_delay.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"
#include "engine/block_chain_lanes.h"
#include "engine/block_renderer.h"

namespace fennomar {

namespace {

constexpr int32_t kRun = 128;  // frames per fused run: its arrays stay small in the first-level cache
static_assert(kRun <= kScannerRun);

// Where a delay stage works: switched off, on the band path (right) or on the main path (left);
// for the level delay also whether it holds a single entry (with a mix of 1).
enum Route { Off, Band, Main, BandOneEntry, MainOneEntry };

constexpr bool onBand(Route r) { return r == Band || r == BandOneEntry; }
constexpr bool oneEntry(Route r) { return r == BandOneEntry || r == MainOneEntry; }

// The stages one after another over the whole sub-block, each by its process(): for filters
// whose mix is not 1, which the speculative run below does not cover.
void chainStageByStage(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames) {
    const ProgramRecord& program = *engine.program;
    for (int32_t i = 0; i < frames; ++i) {
        const float x = left[i] * 0.5f;
        left[i] = x;
        right[i] = x;
    }
    process(engine.bandPass, right, frames);
    process(engine.levelDelay, program.levelDelayTime > 0 ? right : left, frames);
    process(engine.scanner, program.lfoDepth > 0 ? right : left, frames);
    const float bandMix = static_cast<float>(program.bandMix);
    for (int32_t i = 0; i < frames; ++i) left[i] += right[i] * bandMix * 0.01f;
    processCascade(engine.highPass, engine.lowPass, left, frames);
    saturate(engine.shaperTable, engine.shaperSize, engine.shaperDrive, left, frames);
    for (int32_t i = 0; i < frames; ++i) {
        right[i] = keepFinite(left[i] * first.panRight);
        left[i] = keepFinite(left[i] * first.panLeft);
    }
}

// The slots of a circular buffer of length entries that a run of count frames writes, from
// start on upwards (step 1) or downwards (step -1): the whole buffer when it is that short.
struct SavedSlots {
    float values[kRun];
    int32_t first, count;
};

inline void saveSlots(SavedSlots& saved, const float* buffer, int32_t length, int32_t start, int32_t count,
                      bool downwards) {
    if (length <= count) {
        saved.first = 0;
        saved.count = length;
    } else {
        saved.first = downwards ? start - (count - 1) : start;
        if (saved.first < 0) saved.first += length;
        saved.count = count;
    }
    const int32_t tail = length - saved.first < saved.count ? length - saved.first : saved.count;
    std::memcpy(saved.values, buffer + saved.first, static_cast<size_t>(tail) * sizeof(float));
    std::memcpy(saved.values + tail, buffer, static_cast<size_t>(saved.count - tail) * sizeof(float));
}

inline void restoreSlots(const SavedSlots& saved, float* buffer, int32_t length) {
    const int32_t tail = length - saved.first < saved.count ? length - saved.first : saved.count;
    std::memcpy(buffer + saved.first, saved.values, static_cast<size_t>(tail) * sizeof(float));
    std::memcpy(buffer, saved.values + tail, static_cast<size_t>(saved.count - tail) * sizeof(float));
}

// The flushed inputs of a band-pass run and its feed-forward part b1 x1 + b0 x + b2 x2.
struct BandPassInput {
    float flushed[kRun + 2];  // x2 and x1 of the run's start, then the flushed inputs
    float feedForward[kRun];
};

// The scanner's step() for a frame whose taps m and m + 1 both sound, with their delays.
inline float scanBothTaps(ScannerRun& r, float x, int32_t delay, int32_t nextDelay, float weight, float next) {
    r.line[r.write] = x;
    int32_t i = r.write + delay;
    if (i >= r.length) i -= r.length;
    int32_t j = r.write + nextDelay;
    if (j >= r.length) j -= r.length;
    const float s = weight * r.line[i];
    const float added = s + next * r.line[j];
    r.write = r.write - 1 < 0 ? r.length - 1 : r.write - 1;
    return r.dry * x + added * r.wet;
}

// The front of the chain: the band-pass and the level delay, on one run of frames.
struct Front {
    BiquadRun bandPass;
    LevelDelayRun delay;
};

struct FrontRun {
    float input[kRun];  // the split voice sum
    BandPassInput bandPassInput;
    float sums[kRun];  // the band-pass's sums, when run without its flush
    float band[kRun], main[kRun];
    int32_t count;
};

// The back of the chain: the high-pass and low-pass cascade, one run behind the front.
struct Back {
    BiquadRun highPass, lowPass;
};

struct BackRun {
    float mixed[kRun];  // the band mix: the high-pass inputs
    float highs[kRun];  // the high-pass's sums, when run without its flush
    float lows[kRun];   // the low-pass outputs
    int32_t count, start;
};

// One frame of the front. exact: the band-pass with its flush, as step() does; otherwise
// without the flush of its previous outputs, its sums kept for the check.
template <bool exact, Route delayRoute>
inline void frontFrame(Front& f, FrontRun& r, int32_t n) {
    const float x = r.input[n];
    float main = x, band;
    if (exact) {
        band = step(f.bandPass, x);
    } else {
        BiquadRun& bp = f.bandPass;
        const float sum = r.bandPassInput.feedForward[n] - bp.a1 * bp.y1 - bp.a2 * bp.y2;
        r.sums[n] = sum;
        band = sum;
        bp.y2 = bp.y1;
        bp.y1 = sum;
    }
    if (delayRoute != Off) {
        float& path = onBand(delayRoute) ? band : main;
        path = oneEntry(delayRoute) ? stepOneEntryUnitMix(f.delay, path) : step(f.delay, path);
    }
    r.band[n] = band;
    r.main[n] = main;
}

// One frame of the back. exact: each filter with its flush; otherwise without the flush of
// the filters' previous outputs and of their inputs. Then, once the check has found every sum
// and every high-pass input finite and not -0, a filter's output sum + (1 - mix) x with a mix
// of 1 (a dry share 0 x x, a signed zero) is the sum itself, and the low-pass input, the
// high-pass output, is that sum too.
template <bool exact>
inline void backFrame(Back& b, BackRun& r, int32_t n) {
    const float u = r.mixed[n];
    if (exact) {
        r.lows[n] = step(b.lowPass, step(b.highPass, u));
        return;
    }
    const float high = stepUnflushed(b.highPass, u);
    r.highs[n] = high;
    r.lows[n] = stepUnflushed(b.lowPass, high);
}

// Frames from .. to - 1 of the front's run (when front) and of the back's run (when back) in
// one loop, without the filters' flushes, so that the recurrences of both overlap; the sweep
// positions of the front's run alongside.
template <Route delayRoute, bool sweeping, bool front, bool back>
void overlappedRuns(Front& f, FrontRun& fr, Back& b, BackRun& br, int32_t from, int32_t to, float& phase, float* phases,
                    float increment, float period) {
    Front fl = f;
    Back bl = b;
    float p = phase;
    for (int32_t n = from; n < to; ++n) {
        if (front) {
            frontFrame<false, delayRoute>(fl, fr, n);
            if (sweeping) {
                phases[n] = p;
                p = sweepPhase(p, increment, period);
            }
        }
        if (back) backFrame<false>(bl, br, n);
    }
    f = fl;
    b = bl;
    phase = p;
}

// The scanner over count frames of buffer in place, from the sweep's tap numbers and weights:
// in lanes from a linear copy of the line when both taps sound on every frame and the line is
// short enough, frame by frame otherwise.
void scanRun(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight, const float* next,
             bool both) {
    if (!both || r.length > kScannerLinearLine) {
        for (int32_t n = 0; n < count; ++n) {
            if (both)
                buffer[n] = scanBothTaps(r, buffer[n], r.taps[tap[n]], r.taps[tap[n] + 1], weight[n], next[n]);
            else
                buffer[n] = step(r, buffer[n], tap[n], weight[n], next[n]);
        }
        return;
    }
    scanRunBothTaps(r, buffer, count, tap, weight, next);
}

// The chain as a pipeline over runs of kRun frames: the front (band-pass and level delay) of
// run j in one loop with the back (high-pass and low-pass) of run j - 1, each checked after
// the loop and its run redone exactly when a flush would have changed a value; between them,
// in passes of their own, the sweep's weights, the scanner, the band mix, and after the back
// the clipper, the pan and the final guard.
template <Route delayRoute, Route scanRoute>
void fusedChain(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames,
                const ChainLanes& lanes) {
    constexpr bool sweeping = scanRoute != Off;
    const float bandMix = static_cast<float>(engine.program->bandMix);
    Front f;
    f.bandPass = startRun(engine.bandPass);
    f.delay = startRun(engine.levelDelay);
    Back b;
    b.highPass = startRun(engine.highPass);
    b.lowPass = startRun(engine.lowPass);
    ScannerRun scanner = startRun(engine.scanner);
    const SaturationRun shaper = startRun(engine.shaperTable, engine.shaperSize, engine.shaperDrive);
    const float panLeft = first.panLeft, panRight = first.panRight;
    const float increment = engine.scanner.scanIncrement, period = engine.scanner.scanPeriod;
    float phase = engine.scanner.scanPhase;

    FrontRun fr;
    BackRun br[2];
    SavedSlots delaySlots;
    float phases[kRun], weight[kRun], next[kRun];
    int32_t tap[kRun];
    const int32_t runs = (frames + kRun - 1) / kRun;
    for (int32_t j = 0; j <= runs; ++j) {
        const bool front = j<runs, back = j> 0;
        BackRun& later = br[j & 1];
        BackRun& earlier = br[(j + 1) & 1];
        const Front savedFront = f;
        const Back savedBack = b;
        if (front) {
            const int32_t start = j * kRun;
            fr.count = frames - start < kRun ? frames - start : kRun;
            if (delayRoute != Off)
                saveSlots(delaySlots, f.delay.held, f.delay.length, f.delay.position, fr.count, false);
            lanes.prepareFront(f.bandPass, left + start, fr.count, fr.input, fr.bandPassInput.flushed,
                               fr.bandPassInput.feedForward);
        }
        if (front && back) {
            // Every run but the last is whole, so the front's run is never the longer.
            overlappedRuns<delayRoute, sweeping, true, true>(f, fr, b, earlier, 0, fr.count, phase, phases, increment,
                                                             period);
            if (earlier.count > fr.count)
                overlappedRuns<delayRoute, sweeping, false, true>(f, fr, b, earlier, fr.count, earlier.count, phase,
                                                                  phases, increment, period);
        } else if (front) {
            overlappedRuns<delayRoute, sweeping, true, false>(f, fr, b, earlier, 0, fr.count, phase, phases, increment,
                                                              period);
        } else {
            overlappedRuns<delayRoute, sweeping, false, true>(f, fr, b, earlier, 0, earlier.count, phase, phases,
                                                              increment, period);
        }
        if (front) {
            const int32_t count = fr.count;
            if (lanes.flushChanges(fr.sums, count) != 0) {
                // A flush would have changed the band-pass's history: the run again from the
                // same state, with its flush.
                f = savedFront;
                if (delayRoute != Off) restoreSlots(delaySlots, f.delay.held, f.delay.length);
                for (int32_t n = 0; n < count; ++n) frontFrame<true, delayRoute>(f, fr, n);
            } else {
                f.bandPass.x1 = fr.bandPassInput.flushed[count + 1];
                f.bandPass.x2 = fr.bandPassInput.flushed[count];
                f.bandPass.y1Out = fr.sums[count - 1];
            }
            if (sweeping) {
                const bool both = lanes.sweepWeights(phases, count, tap, weight, next);
                scanRun(scanner, scanRoute == Band ? fr.band : fr.main, count, tap, weight, next, both);
            }
            lanes.bandMix(fr.main, fr.band, bandMix, later.mixed, count);
            later.count = count;
            later.start = j * kRun;
        }
        if (back) {
            const int32_t count = earlier.count;
            if (lanes.flushChanges3(earlier.highs, earlier.lows, earlier.mixed, count) != 0) {
                b = savedBack;
                for (int32_t n = 0; n < count; ++n) backFrame<true>(b, earlier, n);
            } else {
                b.highPass.y1Out = earlier.highs[count - 1];
                b.lowPass.y1Out = earlier.lows[count - 1];
            }
            float* out = earlier.lows;
            if (shaper.on) saturateLanes(shaper, out, out, count);
            lanes.pan(out, panLeft, panRight, left + earlier.start, right + earlier.start, count);
        }
    }
    finishRun(f.bandPass, engine.bandPass);
    finishRun(b.highPass, engine.highPass);
    finishRun(b.lowPass, engine.lowPass);
    finishRun(f.delay, engine.levelDelay);
    finishRun(scanner, engine.scanner);
    if (sweeping) engine.scanner.scanPhase = phase;
}

template <Route delayRoute>
void fusedChainFor(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames,
                   Route scanRoute, const ChainLanes& lanes) {
    switch (scanRoute) {
    case Band: fusedChain<delayRoute, Band>(engine, first, left, right, frames, lanes); break;
    case Main: fusedChain<delayRoute, Main>(engine, first, left, right, frames, lanes); break;
    default: fusedChain<delayRoute, Off>(engine, first, left, right, frames, lanes); break;
    }
}

// The lane passes of the path in use, so that forcing one path forces every form.
const ChainLanes& lanesInUse() { return *kChainLaneForms.inUse(); }

}  // namespace

const ChainLanes kChainLanesBaseline = chainlanes::lanesOf<BaselineTag>(sweepWeightsBaseline);
constexpr PathForms<const ChainLanes*> kChainLaneForms{
    "chain lanes", {&kChainLanesBaseline, &kChainLanesBaseline, &kChainLanesAvx2, &kChainLanesAvx512}};

void renderChain(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames) {
    if (engine.bandPass.mix != 1.0f || engine.highPass.mix != 1.0f || engine.lowPass.mix != 1.0f) {
        chainStageByStage(engine, first, left, right, frames);
        return;
    }
    const ProgramRecord& program = *engine.program;
    const LevelDelayRun delay = startRun(engine.levelDelay);
    const ScannerRun scanner = startRun(engine.scanner);
    const bool single = delay.length == 1 && delay.mix == 1.0f;
    const Route delayRoute = !delay.on                    ? Off
                             : program.levelDelayTime > 0 ? (single ? BandOneEntry : Band)
                                                          : (single ? MainOneEntry : Main);
    const Route scanRoute = !scanner.on ? Off : program.lfoDepth > 0 ? Band : Main;
    const ChainLanes& lanes = lanesInUse();
    switch (delayRoute) {
    case Band: fusedChainFor<Band>(engine, first, left, right, frames, scanRoute, lanes); break;
    case Main: fusedChainFor<Main>(engine, first, left, right, frames, scanRoute, lanes); break;
    case BandOneEntry: fusedChainFor<BandOneEntry>(engine, first, left, right, frames, scanRoute, lanes); break;
    case MainOneEntry: fusedChainFor<MainOneEntry>(engine, first, left, right, frames, scanRoute, lanes); break;
    default: fusedChainFor<Off>(engine, first, left, right, frames, scanRoute, lanes); break;
    }
}

}  // namespace fennomar
