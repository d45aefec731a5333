// The block phase of a sub-block. The stages are whole-buffer passes one after another (each
// stage's process()); here they run as a pipeline over short runs of frames: the band-pass of
// run j, the high-pass of run j - 1 and the low-pass two frames behind the high-pass side by
// side in the lanes of one register, frame by frame, so that the three recurrences overlap,
// with the level delay and the sweep's positions of run j alongside; what has no recurrence
// (the split, the sweep's weights, the scanner, the band mix, the flushes of the filters'
// inputs, the checks of their sums, the clipper, the pan and the final guard) in vector passes
// between them. Every stage does the operations of its
// own process() in the same order, so the bits are those of the passes one after another.
#include "engine/block_chain.h"

#include <cstdint>
#include <cstring>

#include "dsp/biquad.h"
#include "dsp/level_delay.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"
#include "engine/block_chain_lanes.h"
#include "engine/block_renderer.h"

namespace fennomar {

namespace {

constexpr int32_t kRun = 128;  // frames per fused run: its arrays stay small in the first-level cache
static_assert(kRun <= kScannerRun);

// The run length for a sub-block of frames: as few runs as kRun allows, evened out and rounded
// up to whole steps of kRunStep frames (the lane passes' widest vectors, so that a run costs
// them no ragged tail), the last run taking the rest. The pipeline's fill and drain take one
// run each: 129 frames in runs of 128 and 1 would cost a whole idle run of 128 frames, in runs
// of 80 and 49 they cost 80. Shorter runs than that cost more in each run's passes than they
// save in the fill and drain.
constexpr int32_t kRunStep = 16;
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

constexpr bool onBand(Route r) { return r == Band || r == BandOneEntry; }
constexpr bool oneEntry(Route r) { return r == BandOneEntry || r == MainOneEntry; }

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

// The three filters' coefficients and histories, one filter a lane: the band-pass, the
// high-pass and the low-pass (the fourth lane unused). A lane whose filter has no run in a
// pass holds zeros.
typedef float Quad __attribute__((vector_size(16)));

struct FilterLanes {
    Quad b0, b1, b2, a1, a2;
    Quad x1, x2, y1, y2;
};

constexpr int32_t kBandLane = 0, kHighLane = 1, kLowLane = 2;

inline void putLane(FilterLanes& l, int32_t k, const BiquadRun& r) {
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

// A filter's state after its run in lane k, when no flush would have changed a value: its
// previous output as written is its last sum.
inline void takeLaneState(const FilterLanes& l, int32_t k, BiquadRun& r) {
    r.x1 = l.x1[k];
    r.x2 = l.x2[k];
    r.y1 = l.y1[k];
    r.y2 = l.y2[k];
    r.y1Out = l.y1[k];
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
// previous output. The band-pass and high-pass inputs come flushed from in; the low-pass
// input is the high-pass sum of two frames before, so that neither recurrence waits for the
// other. The sums go to sums, one array a lane, for the check; while no flush would change
// one, they are the outputs. When front, the level delay and the sweep positions of the
// front's run alongside.
template <Route delayRoute, bool sweeping, bool front>
void filterFrames(FilterLanes& lanes, const float* in, LaneSums& sums, FrontRun& fr, LevelDelayRun& delay, int32_t from,
                  int32_t to, float& phase, float increment, float period) {
    FilterLanes l = lanes;
    LevelDelayRun d = delay;
    float p = phase;
    for (int32_t n = from; n < to; ++n) {
        Quad flushed;
        std::memcpy(&flushed, in + kFilterLanes * n, sizeof flushed);
        const Quad x = __builtin_shufflevector(flushed, l.y2, 0, 1, 5, 7);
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
                float& path = onBand(delayRoute) ? band : main;
                path = oneEntry(delayRoute) ? stepOneEntryUnitMix(d, path) : step(d, path);
            }
            fr.band[n] = band;
            fr.main[n] = main;
            if (sweeping) {
                fr.phases[n] = p;
                p = sweepPhase(p, increment, period);
            }
        }
    }
    lanes = l;
    if (front) {
        delay = d;
        phase = p;
    }
}

// The front's run again from its saved state, the band-pass with its flush, as step() does.
template <Route delayRoute>
void frontExact(BiquadRun& bandPass, LevelDelayRun& delay, FrontRun& fr, int32_t count) {
    for (int32_t n = 0; n < count; ++n) {
        float main = fr.input[n];
        float band = step(bandPass, main);
        if (delayRoute != Off) {
            float& path = onBand(delayRoute) ? band : main;
            path = oneEntry(delayRoute) ? stepOneEntryUnitMix(delay, path) : step(delay, path);
        }
        fr.band[n] = band;
        fr.main[n] = main;
    }
}

// The scanner over count frames of buffer in place, from the sweep's tap numbers and weights:
// in lanes from a linear copy of the line when both taps sound on every frame and the line is
// short enough, frame by frame otherwise.
void scanRun(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight, const float* next,
             bool both, const ChainLanes& lanes) {
    if (!both || r.length > kScannerLinearLine) {
        for (int32_t n = 0; n < count; ++n) {
            if (both)
                buffer[n] = scanBothTaps(r, buffer[n], r.taps[tap[n]], r.taps[tap[n] + 1], weight[n], next[n]);
            else
                buffer[n] = step(r, buffer[n], tap[n], weight[n], next[n]);
        }
        return;
    }
    lanes.scanBothTaps(r, buffer, count, tap, weight, next);
}

// The chain as a pipeline over runs of runFrames(frames) frames: pass j runs the band-pass of run j with the
// high-pass of run j - 1 and the low-pass two frames behind it in one loop, then checks each
// filter's sums and redoes its run exactly when a flush would have changed a value; after the
// loop, the clipper, the pan and the final guard of what the low-pass gave, and the sweep's
// weights, the scanner and the band mix of run j, the high-pass inputs of the next pass. The
// low-pass's last two frames follow the last pass one by one.
template <Route delayRoute, Route scanRoute>
void fusedChain(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames,
                const ChainLanes& lanes) {
    constexpr bool sweeping = scanRoute != Off;
    const float bandMix = static_cast<float>(engine.program->bandMix);
    BiquadRun bandPass = startRun(engine.bandPass), highPass = startRun(engine.highPass),
              lowPass = startRun(engine.lowPass);
    LevelDelayRun delay = startRun(engine.levelDelay);
    ScannerRun scanner = startRun(engine.scanner);
    const SaturationRun shaper = startRun(engine.shaperTable, engine.shaperSize, engine.shaperDrive);
    const float panLeft = first.panLeft, panRight = first.panRight;
    const float increment = engine.scanner.scanIncrement, period = engine.scanner.scanPeriod;
    float phase = engine.scanner.scanPhase;

    // The band-pass and high-pass inputs, flushed and interleaved (lanes 0 and 1 of each frame).
    alignas(16) float in[kFilterLanes * kRun] = {};
    FrontRun fr;
    SavedSlots delaySlots;
    LaneSums sums;
    float highs[kRun + 2], weight[kRun], next[kRun];
    float* values = sums.low;
    int32_t tap[kRun];
    const int32_t run = runFrames(frames);
    const int32_t runs = (frames + run - 1) / run;
    auto runLength = [frames, runs, run](int32_t k) {
        return k < 0 || k >= runs ? 0 : frames - k * run < run ? frames - k * run : run;
    };
    for (int32_t j = 0; j <= runs; ++j) {
        const int32_t frontCount = runLength(j), backCount = runLength(j - 1);
        // In the first pass of the back, the low-pass starts at the sub-block's first frame,
        // two frames into the high-pass's run.
        const int32_t lowFrom = j == 1 ? 2 : 0;
        const bool low = backCount > lowFrom;
        const BiquadRun savedBand = bandPass, savedHigh = highPass, savedLow = lowPass;
        const LevelDelayRun savedDelay = delay;
        if (frontCount > 0) {
            if (delayRoute != Off) saveSlots(delaySlots, delay.held, delay.length, delay.position, frontCount, false);
            lanes.prepareFront(left + j * run, frontCount, fr.input, in);
        }
        FilterLanes l{};
        if (frontCount > 0) putLane(l, kBandLane, bandPass);
        if (backCount > 0) putLane(l, kHighLane, highPass);
        if (low && lowFrom == 0) putLane(l, kLowLane, lowPass);
        // The loop in pieces between the frames where a lane starts or ends: the last run may
        // be short, and the low-pass may start late.
        const int32_t longest = frontCount > backCount ? frontCount : backCount;
        for (int32_t at = 0; at < longest;) {
            int32_t to = longest;
            for (int32_t edge : {frontCount, backCount, low ? lowFrom : 0})
                if (edge > at && edge < to) to = edge;
            if (at < frontCount)
                filterFrames<delayRoute, sweeping, true>(l, in, sums, fr, delay, at, to, phase, increment, period);
            else
                filterFrames<delayRoute, sweeping, false>(l, in, sums, fr, delay, at, to, phase, increment, period);
            at = to;
            if (at == frontCount) takeLaneState(l, kBandLane, bandPass);
            if (at == backCount) {
                takeLaneState(l, kHighLane, highPass);
                if (low) takeLaneState(l, kLowLane, lowPass);
            }
            if (low && at == lowFrom) putLane(l, kLowLane, lowPass);
        }
        if (backCount > 0) {
            if ((lanes.flushChanges(sums.high, backCount) |
                 (low ? lanes.flushChanges(sums.low + lowFrom, backCount - lowFrom) : 0)) != 0) {
                // A flush would have changed a history: both runs again from the same state, with
                // their flushes; the low-pass reads the high-pass outputs two frames behind.
                highPass = savedHigh;
                lowPass = savedLow;
                highs[0] = savedHigh.y2;
                highs[1] = savedHigh.y1;
                for (int32_t n = 0; n < backCount; ++n) highs[n + 2] = step(highPass, in[kFilterLanes * n + kHighLane]);
                if (low)
                    for (int32_t n = lowFrom; n < backCount; ++n) values[n] = step(lowPass, highs[n]);
            }
            if (low) {
                const int32_t count = backCount - lowFrom, start = (j - 1) * run + lowFrom - 2;
                if (shaper.on) lanes.saturate(shaper, values + lowFrom, values + lowFrom, count);
                lanes.pan(values + lowFrom, panLeft, panRight, left + start, right + start, count);
            }
        }
        if (frontCount > 0) {
            if (lanes.flushChanges(sums.band, frontCount) != 0) {
                // A flush would have changed the band-pass's history: the run again from the
                // same state, with its flush.
                bandPass = savedBand;
                delay = savedDelay;
                if (delayRoute != Off) restoreSlots(delaySlots, delay.held, delay.length);
                frontExact<delayRoute>(bandPass, delay, fr, frontCount);
            }
            if (sweeping) {
                const bool both = lanes.sweepWeights(fr.phases, frontCount, tap, weight, next);
                scanRun(scanner, scanRoute == Band ? fr.band : fr.main, frontCount, tap, weight, next, both, lanes);
            }
            lanes.bandMix(fr.main, fr.band, bandMix, in, frontCount);
        }
    }
    // The low-pass's last frames: the high-pass's last two outputs, as its histories hold them
    // flushed.
    const int32_t tail = frames < 2 ? frames : 2;
    if (tail == 2) values[0] = step(lowPass, highPass.y2);
    values[tail - 1] = step(lowPass, highPass.y1);
    if (shaper.on) lanes.saturate(shaper, values, values, tail);
    lanes.pan(values, panLeft, panRight, left + frames - tail, right + frames - tail, tail);
    finishRun(bandPass, engine.bandPass);
    finishRun(highPass, engine.highPass);
    finishRun(lowPass, engine.lowPass);
    finishRun(delay, engine.levelDelay);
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

const ChainLanes kChainLanesBaseline =
    chainlanes::lanesOf<BaselineTag>(sweepWeightsBaseline, saturateLanesBaseline, scanRunBothTapsBaseline);
constexpr PathForms<const ChainLanes*> kChainLaneForms{
    "chain lanes", {&kChainLanesBaseline, &kChainLanesBaseline, &kChainLanesAvx2, &kChainLanesAvx512}};

void renderChain(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames) {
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
