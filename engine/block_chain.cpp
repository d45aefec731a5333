// The block phase of a sub-block. The stages are whole-buffer passes one after another (each
// stage's process()); here they run as a pipeline over short runs of frames: the band-pass of
// run j, the high-pass of run j - 1 and the low-pass of run j - 2 side by side in the lanes of
// one register, frame by frame, so that the three recurrences overlap, with the level delay and
// the sweep's positions of run j alongside; what has no recurrence (the split, the sweep's
// weights, the scanner, the band mix, the flushes of the filters' inputs, the clipper, the pan
// and the final guard) in vector passes between them. Every stage does the operations of its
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

struct BaselineTag {};

constexpr int32_t kRun = 128;  // frames per fused run: its arrays stay small in the first-level cache
static_assert(kRun <= kScannerRun);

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

// The front's run: the split voice sum, the main and band paths after the band-pass and the
// level delay, and the sweep's positions.
struct FrontRun {
    float input[kRun];
    float band[kRun], main[kRun];
    float phases[kRun];
};

// Frames from .. to - 1 of the three filters in their lanes, each without the flush of its
// previous outputs (its inputs come flushed), the sums kept for the check; when front, the
// level delay and the sweep positions of the front's run alongside. Each lane does
// stepUnflushed()'s operations in its order.
template <Route delayRoute, bool sweeping, bool front>
void filterFrames(FilterLanes& lanes, const float* in, float* sums, FrontRun& fr, LevelDelayRun& delay, int32_t from,
                  int32_t to, float& phase, float increment, float period) {
    FilterLanes l = lanes;
    LevelDelayRun d = delay;
    float p = phase;
    for (int32_t n = from; n < to; ++n) {
        Quad x;
        std::memcpy(&x, in + kFilterLanes * n, sizeof x);
        const Quad sum = l.b1 * l.x1 + l.b0 * x + l.b2 * l.x2 - l.a1 * l.y1 - l.a2 * l.y2;
        l.x2 = l.x1;
        l.x1 = x;
        l.y2 = l.y1;
        l.y1 = sum;
        std::memcpy(sums + kFilterLanes * n, &sum, sizeof sum);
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

// The chain as a pipeline over runs of kRun frames: pass j runs the band-pass of run j, the
// high-pass of run j - 1 and the low-pass of run j - 2 in one loop, then checks each filter's
// sums and redoes its run exactly when a flush would have changed a value; between passes, the
// clipper, the pan and the final guard of run j - 2, the flush of the high-pass outputs into
// the low-pass inputs, the sweep's weights, the scanner and the band mix of run j.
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

    alignas(16) float in[kFilterLanes * kRun] = {};  // the filters' flushed inputs, interleaved
    alignas(16) float sums[kFilterLanes * kRun];     // their sums, interleaved
    FrontRun fr;
    SavedSlots delaySlots;
    float values[kRun], weight[kRun], next[kRun];
    int32_t tap[kRun];
    const int32_t runs = (frames + kRun - 1) / kRun;
    auto runLength = [frames, runs](int32_t k) {
        return k < 0 || k >= runs ? 0 : frames - k * kRun < kRun ? frames - k * kRun : kRun;
    };
    for (int32_t j = 0; j < runs + 2; ++j) {
        const int32_t frontCount = runLength(j), highCount = runLength(j - 1), lowCount = runLength(j - 2);
        const BiquadRun savedBand = bandPass, savedHigh = highPass, savedLow = lowPass;
        const LevelDelayRun savedDelay = delay;
        if (frontCount > 0) {
            if (delayRoute != Off) saveSlots(delaySlots, delay.held, delay.length, delay.position, frontCount, false);
            lanes.prepareFront(left + j * kRun, frontCount, fr.input, in);
        }
        FilterLanes l{};
        if (frontCount > 0) putLane(l, kBandLane, bandPass);
        if (highCount > 0) putLane(l, kHighLane, highPass);
        if (lowCount > 0) putLane(l, kLowLane, lowPass);
        // Only the last run is short, so the lanes end at two lengths at most: the shorter
        // ones take their state from where the first loop ends.
        int32_t longest = 0, shortest = kRun;
        for (int32_t c : {frontCount, highCount, lowCount}) {
            if (c == 0) continue;
            longest = c > longest ? c : longest;
            shortest = c < shortest ? c : shortest;
        }
        if (frontCount > 0)
            filterFrames<delayRoute, sweeping, true>(l, in, sums, fr, delay, 0, shortest, phase, increment, period);
        else
            filterFrames<delayRoute, sweeping, false>(l, in, sums, fr, delay, 0, shortest, phase, increment, period);
        const FilterLanes atShortest = l;
        if (shortest < longest) {
            if (frontCount == longest)
                filterFrames<delayRoute, sweeping, true>(l, in, sums, fr, delay, shortest, longest, phase, increment,
                                                         period);
            else
                filterFrames<delayRoute, sweeping, false>(l, in, sums, fr, delay, shortest, longest, phase, increment,
                                                          period);
        }
        if (lowCount > 0) {
            takeLaneState(lowCount == shortest ? atShortest : l, kLowLane, lowPass);
            if (lanes.takeLane(sums, kLowLane, lowCount, values) != 0) {
                lowPass = savedLow;
                for (int32_t n = 0; n < lowCount; ++n) values[n] = step(lowPass, in[kFilterLanes * n + kLowLane]);
            }
            if (shaper.on) saturateLanes(shaper, values, values, lowCount);
            const int32_t start = (j - 2) * kRun;
            lanes.pan(values, panLeft, panRight, left + start, right + start, lowCount);
        }
        if (highCount > 0) {
            takeLaneState(highCount == shortest ? atShortest : l, kHighLane, highPass);
            if (lanes.takeLane(sums, kHighLane, highCount, values) != 0) {
                highPass = savedHigh;
                for (int32_t n = 0; n < highCount; ++n) values[n] = step(highPass, in[kFilterLanes * n + kHighLane]);
            }
            lanes.flushInto(values, highCount, in, kLowLane);
        }
        if (frontCount > 0) {
            takeLaneState(frontCount == shortest ? atShortest : l, kBandLane, bandPass);
            if (lanes.takeLane(sums, kBandLane, frontCount, values) != 0) {
                // A flush would have changed the band-pass's history: the run again from the
                // same state, with its flush.
                bandPass = savedBand;
                delay = savedDelay;
                if (delayRoute != Off) restoreSlots(delaySlots, delay.held, delay.length);
                frontExact<delayRoute>(bandPass, delay, fr, frontCount);
            }
            if (sweeping) {
                const bool both = lanes.sweepWeights(fr.phases, frontCount, tap, weight, next);
                scanRun(scanner, scanRoute == Band ? fr.band : fr.main, frontCount, tap, weight, next, both);
            }
            lanes.bandMix(fr.main, fr.band, bandMix, in, frontCount);
        }
    }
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

// The lane passes follow the voice lanes' path, so that forcing one path forces both.
const ChainLanes& lanesInUse() {
    switch (voicePathInUse()) {
    case VoicePath::Avx512: return kChainLanesAvx512;
    case VoicePath::Avx2: return kChainLanesAvx2;
    default: return kChainLanesBaseline;
    }
}

}  // namespace

const ChainLanes kChainLanesBaseline = chainlanes::lanesOf<BaselineTag>(sweepWeightsPlain);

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
